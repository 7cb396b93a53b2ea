/*
 * Answers questions about filters and pins by calling their interfaces and, for registration data,
 * by reading HKEY_CLASSES_ROOT. The plain PinsOf does the enumeration; the overload with a
 * direction narrows its result, and IsRenderer and HasConnectedInput build on that. Connection
 * questions go through PeerOf in the same way. Enumerations fetch one item per call and stop at
 * the first odd answer, so callers get what was gathered so far and no error.
 */
#include "dshow/graph_pins.h"

#include <algorithm>

#include "dshow/filter_registry.h"
#include "dshow/registry_key.h"

namespace platform::dshow {
namespace {

// Bounds, so that an enumerator that never ends cannot stall the graph.
constexpr int kMaxPins = 256;
// Counts fetched types, duplicates included.
constexpr int kMaxOfferedTypes = 64;

} // namespace

bool RegisteredAsRenderer(IBaseFilter* filter)
{
    CLSID clsid;
    if (FAILED(filter->GetClassID(&clsid))) return false;
    RegistryKey pins;
    if (pins.Open(HKEY_CLASSES_ROOT, FilterClassPath(clsid) + u"\\Pins") != ERROR_SUCCESS) return false;
    int inputs = 0;
    std::u16string name;
    // One input pin without a nonzero IsRendered settles the answer as no, while unreadable pins
    // and pins of other directions are skipped. Inputs marked 1 and 0 give false, and so does a
    // registration that lists only outputs, since inputs stays 0.
    for (DWORD i = 0; pins.SubkeyAt(i, name) == ERROR_SUCCESS; ++i) {
        RegistryKey pin;
        DWORD direction = 0, rendered = 0;
        if (pin.Open(pins.get(), name) != ERROR_SUCCESS) continue;
        if (pin.ReadDword(u"Direction", direction) != ERROR_SUCCESS || direction != PINDIR_INPUT) continue;
        ++inputs;
        if (pin.ReadDword(u"IsRendered", rendered) != ERROR_SUCCESS || rendered == 0) return false;
    }
    return inputs > 0;
}

// COM requires an object to return the same IUnknown pointer whichever of its interfaces is asked,
// which is what makes comparing the addresses valid.
IUnknown* IdentityOf(IUnknown* object)
{
    if (!object) return nullptr;
    IUnknown* identity = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
        return nullptr;
    identity->Release(); // only the address is used
    return identity;
}

std::vector<ComRef<IPin>> PinsOf(IBaseFilter* filter)
{
    std::vector<ComRef<IPin>> pins;
    ComRef<IEnumPins> e;
    if (!filter || FAILED(filter->EnumPins(e.Out())) || !e) return pins;
    for (int i = 0; i < kMaxPins; ++i) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (e->Next(1, &pin, &fetched) != S_OK || fetched != 1 || !pin) break;
        // The empty reference goes in first and then adopts the one that Next handed over, so no
        // AddRef is needed.
        pins.push_back(ComRef<IPin>());
        *pins.back().Out() = pin;
    }
    return pins;
}

std::vector<ComRef<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction, bool freeOnly)
{
    std::vector<ComRef<IPin>> pins = PinsOf(filter);
    std::erase_if(pins, [&](const ComRef<IPin>& pin) {
        PIN_DIRECTION d;
        // d is read only after DirectionOf succeeded, and the peer is asked for only when free
        // pins are wanted.
        return !DirectionOf(pin.get(), d) || d != direction || (freeOnly && IsConnected(pin.get()));
    });
    return pins;
}

bool DirectionOf(IPin* pin, PIN_DIRECTION& direction)
{
    return pin && SUCCEEDED(pin->QueryDirection(&direction));
}

ComRef<IPin> PeerOf(IPin* pin)
{
    ComRef<IPin> peer;
    // Any answer but S_OK counts as unconnected, and whatever the pin stored is dropped.
    if (pin && pin->ConnectedTo(peer.Out()) != S_OK) peer.Reset();
    return peer;
}

bool IsConnected(IPin* pin)
{
    return static_cast<bool>(PeerOf(pin));
}

ComRef<IBaseFilter> OwnerOf(IPin* pin)
{
    ComRef<IBaseFilter> owner;
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return owner;
    if (info.pFilter) *owner.Out() = info.pFilter; // adopts the reference QueryPinInfo added
    return owner;
}

HRESULT DisconnectBoth(IPin* pin)
{
    // The peer must be fetched first: once the pin is disconnected it can no longer name it.
    ComRef<IPin> peer = PeerOf(pin);
    if (!peer) return S_FALSE;
    HRESULT hr = pin->Disconnect();
    // Runs even if the first call failed, so that one stubborn pin does not keep the other end
    // connected; the pin's own error is reported before the peer's.
    HRESULT peerHr = peer->Disconnect();
    return FAILED(hr) ? hr : FAILED(peerHr) ? peerHr : S_OK;
}

bool IsRenderer(IBaseFilter* filter, bool registeredAsRenderer)
{
    if (!filter) return false;
    ComRef<IAMFilterMiscFlags> flags;
    if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.OutVoid())) && flags &&
        (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER))
        return true;
    // A filter whose pins cannot be enumerated has an empty list as well and so counts as a
    // renderer.
    return registeredAsRenderer || PinsOf(filter, PINDIR_OUTPUT, false).empty();
}

bool HasConnectedInput(IBaseFilter* filter)
{
    std::vector<ComRef<IPin>> inputs = PinsOf(filter, PINDIR_INPUT, false);
    return std::any_of(inputs.begin(), inputs.end(),
                       [](const ComRef<IPin>& pin) { return IsConnected(pin.get()); });
}

std::vector<std::pair<GUID, GUID>> OfferedTypes(IPin* pin)
{
    std::vector<std::pair<GUID, GUID>> types;
    ComRef<IEnumMediaTypes> e;
    if (!pin || FAILED(pin->EnumMediaTypes(e.Out())) || !e) return types;
    for (int i = 0; i < kMaxOfferedTypes; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        ULONG fetched = 0;
        if (e->Next(1, &mt, &fetched) != S_OK || fetched != 1 || !mt) break;
        // Copied before the block that holds the two GUIDs is freed.
        std::pair<GUID, GUID> type{mt->majortype, mt->subtype};
        // The caller of Next owns the media type: the format block and the pUnk reference go
        // first, because the structure that points to them is freed last.
        if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
        if (mt->pUnk) mt->pUnk->Release();
        CoTaskMemFree(mt);
        // The first occurrence keeps its place, which preserves the pin's order of preference.
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    return types;
}

} // namespace platform::dshow
