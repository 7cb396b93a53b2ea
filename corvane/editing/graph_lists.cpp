/*
 * Presents the graph's filters, or one filter's pins, as a list read on demand: Next takes a
 * single object from the DirectShow enumerator and wraps it in a named item. That enumerator is
 * fetched at Reset or on the first Next, not at creation. A filtering list can be laid over
 * another list and pulls inner items until its predicate accepts one. The predicates here judge
 * the item's object, not its name.
 */
#include <editing/com_helpers.h>

#include <editing/graph_lists.h>
#include <editing/object_item.h>
#include <new>

namespace corvane {
namespace {

// The item's object as interface T, or none.
template <class T> ComPtr<T> ObjectAs(INamedItem* item, REFIID iid)
{
    ComPtr<IUnknown> object;
    ComPtr<T> wanted;
    if (item && item->GetItemObject(object.Out()) == S_OK && object)
        (void)object->QueryInterface(iid, wanted.OutVoid());
    return wanted;
}

} // namespace

// --- GraphFilterEnumerator -----------------------------------------------------------

HRESULT GraphFilterEnumerator::Create(IFilterGraph* graph, IItemEnumerator** list)
{
    if (!graph || !list) return E_POINTER;
    return HandOutNew(new (std::nothrow) GraphFilterEnumerator(graph), list);
}

HRESULT GraphFilterEnumerator::Reset()
{
    // The old enumerator is dropped and a new one asked for, so the walk restarts at the first
    // filter and follows the graph as it is now.
    filters_.Reset();
    return graph_->EnumFilters(filters_.Out());
}

HRESULT GraphFilterEnumerator::Next(INamedItem** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!filters_) {
        if (HRESULT hr = Reset(); FAILED(hr)) return hr;
        if (!filters_) return E_FAIL;
    }
    ComPtr<IBaseFilter> filter;
    HRESULT hr = filters_->Next(1, filter.Out(), nullptr);
    if (hr != S_OK) return hr;
    FILTER_INFO info{};
    if (SUCCEEDED(filter->QueryFilterInfo(&info)) && info.pGraph) info.pGraph->Release();
    // A filter whose query fails is still listed; info starts zeroed, so its name is then normally
    // empty.
    info.achName[MAX_FILTER_NAME - 1] = 0;
    return ObjectItem::Create(filter.get(), info.achName, item);
}

// --- FilterPinEnumerator -------------------------------------------------------------

HRESULT FilterPinEnumerator::Create(IBaseFilter* filter, IItemEnumerator** list)
{
    if (!filter || !list) return E_POINTER;
    return HandOutNew(new (std::nothrow) FilterPinEnumerator(filter), list);
}

HRESULT FilterPinEnumerator::Reset()
{
    pins_.Reset();
    return filter_->EnumPins(pins_.Out());
}

HRESULT FilterPinEnumerator::Next(INamedItem** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!pins_) {
        (void)Reset();
        // Unlike the filter list, this one reports a failure to get an enumerator as E_FAIL, not
        // as the filter's own code.
        if (!pins_) return E_FAIL;
    }
    ComPtr<IPin> pin;
    HRESULT hr = pins_->Next(1, pin.Out(), nullptr);
    if (hr != S_OK) return hr;
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) info.pFilter->Release();
    info.achName[MAX_PIN_NAME - 1] = 0;
    return ObjectItem::Create(pin.get(), info.achName, item);
}

// --- FilteredEnumerator --------------------------------------------------------------

HRESULT FilteredEnumerator::Create(IItemEnumerator* inner, IItemPredicate* predicate, IItemEnumerator** list)
{
    if (!inner || !predicate || !list) return E_POINTER;
    return HandOutNew(new (std::nothrow) FilteredEnumerator(inner, predicate), list);
}

HRESULT FilteredEnumerator::Reset()
{
    return inner_->Reset();
}

HRESULT FilteredEnumerator::Next(INamedItem** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    ComPtr<INamedItem> candidate;
    for (;;) {
        // Both the inner list's end and its failures become E_INVALIDARG. With FreePinPredicate
        // and pins A connected, B free and C connected, all of the wanted direction, the first
        // Next passes over A and returns B; the second rejects C, meets the end and returns
        // E_INVALIDARG.
        if (inner_->Next(candidate.Out()) != S_OK) return E_INVALIDARG;
        if (predicate_->Accept(candidate.get())) {
            *item = candidate.get();
            (*item)->AddRef();
            return S_OK;
        }
    }
}

// --- Predicates ----------------------------------------------------------------------

HRESULT HasFreePinPredicate::Create(PIN_DIRECTION direction, IItemPredicate** predicate)
{
    if (!predicate) return E_POINTER;
    return HandOutNew(new (std::nothrow) HasFreePinPredicate(direction), predicate);
}

int HasFreePinPredicate::Accept(INamedItem* item)
{
    ComPtr<IBaseFilter> filter = ObjectAs<IBaseFilter>(item, IID_IBaseFilter);
    ComPtr<IPin> pin;
    // The pin only proves that a free one exists; its reference is dropped on return.
    return filter && FindUnconnectedPin(filter.get(), direction_, pin.Out()) == S_OK;
}

HRESULT FreePinPredicate::Create(PIN_DIRECTION direction, IItemPredicate** predicate)
{
    if (!predicate) return E_POINTER;
    return HandOutNew(new (std::nothrow) FreePinPredicate(direction), predicate);
}

int FreePinPredicate::Accept(INamedItem* item)
{
    ComPtr<IPin> pin = ObjectAs<IPin>(item, IID_IPin);
    if (!pin) return 0;
    ComPtr<IPin> peer;
    // A pin counts as free on any result but S_OK; one whose direction cannot be read is rejected
    // below.
    if (pin->ConnectedTo(peer.Out()) == S_OK) return 0;
    PIN_DIRECTION direction;
    return SUCCEEDED(pin->QueryDirection(&direction)) && direction == direction_;
}

} // namespace corvane
