// The viewer's item model: every selection list of the editing commands is a
// sequence of named items handed out by an item enumerator, optionally thinned
// out by a predicate. An item has a display name and stands for one object (a
// filter of the graph, a pin, or a catalogue entry whose filter is created
// only when GetItemObject is called).
//
//   ComPtr<INamedItem> item;
//   while (list->Next(item.Out()) == S_OK) Show(item->GetName());
//
// Next hands out one item per call; what it returns at the end is part of
// each enumerator's contract (S_FALSE, E_FAIL or E_INVALIDARG), because the
// choosing procedures tell some ends apart by sign.
#pragma once

#include <platform/unknwn.h>

namespace corvane {

DEFINE_GUID(IID_INamedItem, 0x3F55BC98, 0x8085, 0x4AFB, 0xB3, 0x91, 0x8B, 0x03, 0xB7, 0x55, 0x68, 0x8B);
DEFINE_GUID(IID_IItemEnumerator, 0xD35A8D80, 0x7185, 0x496A, 0xA9, 0xF0, 0x17, 0x74, 0x4E, 0xFE, 0xF8, 0x0C);
DEFINE_GUID(IID_IItemPredicate, 0x9194EDD6, 0x0050, 0x4DA8, 0x98, 0x14, 0xBB, 0xE1, 0xE9, 0xAD, 0x63, 0x33);

struct INamedItem : IUnknown {
    // The display name, owned by the item and valid while it lives.
    STDMETHOD_(LPCWSTR, GetName)() PURE;
    // S_OK with one new reference to the object the item stands for.
    STDMETHOD(GetItemObject)(IUnknown** object) PURE;
};

struct IItemEnumerator : IUnknown {
    STDMETHOD(Reset)() PURE;
    // S_OK with exactly one item (the caller owns it); anything else hands out nothing.
    STDMETHOD(Next)(INamedItem** item) PURE;
};

struct IItemPredicate : IUnknown {
    // Non-zero keeps the item.
    STDMETHOD_(int, Accept)(INamedItem* item) PURE;
};

} // namespace corvane
