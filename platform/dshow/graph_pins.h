// Questions the graph manager asks about filters and pins, each answered
// through the published interfaces only (the filters are other modules'
// objects): a filter's pins, a pin's direction, peer and owner, a filter's
// COM identity, whether it is a renderer, and which media types a pin offers.
//
// Every function tolerates a failing or misbehaving filter: a pin that does
// not answer counts as absent, a failed query as "no". References handed back
// are counted (ComRef). They call into filters, so no graph lock but the
// recursive operation lock may be held around them.
#pragma once

#include <utility>
#include <vector>

#include <platform/dshow.h>

#include "dshow/com_ref.h"

namespace platform::dshow {

// A new counted reference on a borrowed pointer (may be null).
template <class T> ComRef<T> Retain(T* p)
{
    ComRef<T> ref;
    if (p) {
        p->AddRef();
        *ref.Out() = p;
    }
    return ref;
}

// The object's IUnknown: its COM identity, for comparisons only (no
// reference is kept). Null for null or an object that refuses IUnknown.
IUnknown* IdentityOf(IUnknown* object);

// Every pin of the filter in its enumeration order.
std::vector<ComRef<IPin>> PinsOf(IBaseFilter* filter);
// The pins of one direction; free ones only (not connected) when asked.
std::vector<ComRef<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction, bool freeOnly);

// False when the pin does not answer QueryDirection.
bool DirectionOf(IPin* pin, PIN_DIRECTION& direction);
// The connected pin, or none.
ComRef<IPin> PeerOf(IPin* pin);
bool IsConnected(IPin* pin);
// The filter that owns the pin (QueryPinInfo), or none.
ComRef<IBaseFilter> OwnerOf(IPin* pin);

// Breaks a connection on both ends: the pin, then its peer. S_FALSE when the
// pin was not connected.
HRESULT DisconnectBoth(IPin* pin);

// A filter counts as a renderer when IAMFilterMiscFlags says
// AM_FILTER_MISC_FLAGS_IS_RENDERER, when it has no output pins, or when every
// input pin its registration lists is a rendered one. The registration is
// read from the registry, so the graph asks RegisteredAsRenderer once per
// filter and hands the answer to IsRenderer.
bool RegisteredAsRenderer(IBaseFilter* filter);
bool IsRenderer(IBaseFilter* filter, bool registeredAsRenderer);
bool HasConnectedInput(IBaseFilter* filter);

// The (major type, subtype) pairs the pin offers, in its order of preference,
// without duplicates. Empty when it offers none or cannot enumerate.
std::vector<std::pair<GUID, GUID>> OfferedTypes(IPin* pin);

} // namespace platform::dshow
