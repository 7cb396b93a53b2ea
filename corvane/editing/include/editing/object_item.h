// ObjectItem: a named item that stands for an object that already exists (a
// filter or pin of the graph). It holds a counted reference to the object and
// a copy of the name; GetItemObject hands the object out again.
//
// Catalogue entries derive from it with no object and create theirs in
// GetItemObject (RegisteredFilterItem, CaptureDeviceItem).
#pragma once

#include <editing/counted_object.h>
#include <editing/item_model.h>
#include <string>

namespace corvane {

class ObjectItem : public Counted<INamedItem, IID_INamedItem> {
public:
    // Hands out a new item as INamedItem; E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(IUnknown* object, LPCWSTR name, INamedItem** item);

    STDMETHODIMP_(LPCWSTR) GetName() override { return name_.c_str(); }
    // S_OK with a new reference; E_FAIL for an item without an object.
    STDMETHODIMP GetItemObject(IUnknown** object) override;

protected:
    ObjectItem(IUnknown* object, std::u16string name);
    ~ObjectItem() override;

private:
    IUnknown* object_;
    std::u16string name_;
};

} // namespace corvane
