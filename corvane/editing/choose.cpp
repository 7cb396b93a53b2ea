/*
 * Lets the user choose a filter or a pin, and skips the dialog when there is nothing to choose
 * between. Each Choose function builds a list of candidates, PickItem takes one named item from
 * it, and HandOutObject turns that item into the interface the caller wants. Results other than
 * S_OK mean that nothing was chosen, including success codes such as S_FALSE from an empty list,
 * so callers must compare with S_OK.
 */
#include <editing/choose.h>
#include <editing/graph_lists.h>

namespace corvane {
namespace {

// The object of item as the interface asked for: S_OK, or E_FAIL.
HRESULT HandOutObject(INamedItem* item, REFIID iid, void** out)
{
    ComPtr<IUnknown> object;
    if (item->GetItemObject(object.Out()) != S_OK || !object) return E_FAIL;
    if (FAILED(object->QueryInterface(iid, out)) || !*out) {
        *out = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

// The first item of list, or the one the user picks when secondCounts says
// that a second Next result means there is more than one candidate.
template <class SecondCounts>
HRESULT PickItem(SelectDialog& dialog, IItemEnumerator* list, LPCWSTR prompt, SecondCounts secondCounts,
                 ComPtr<INamedItem>& picked)
{
    // The first candidate is fetched into picked before it is known whether a dialog is needed. An
    // empty list returns its end value unchanged.
    HRESULT hr = list->Next(picked.Out());
    if (hr != S_OK) return hr;
    ComPtr<INamedItem> second;
    if (!secondCounts(list->Next(second.Out()))) return S_OK;
    // Both look-ahead calls have moved the list on, so it is rewound below for the dialog to start
    // at the first item again.
    second.Reset();
    (void)list->Reset();
    if (!dialog.RunSelectDialog(list, u"Cancel", u"Next", prompt)) return E_ABORT;
    // The explicit constructor adds a reference, so the picked item outlives the dialog's hold on
    // it. Ending the dialog without a chosen item counts as a cancel.
    picked = ComPtr<INamedItem>(dialog.Chosen());
    return picked ? S_OK : E_ABORT;
}

// Each step runs only if the one before succeeded, and hr keeps the first failure. The local
// references end on return, so the filtered list has to keep its own to both parts.
HRESULT FilteredPins(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IItemEnumerator>& list)
{
    ComPtr<IItemEnumerator> pins;
    ComPtr<IItemPredicate> free;
    HRESULT hr = FilterPinEnumerator::Create(filter, pins.Out());
    if (SUCCEEDED(hr)) hr = FreePinPredicate::Create(direction, free.Out());
    if (SUCCEEDED(hr)) hr = FilteredEnumerator::Create(pins.get(), free.get(), list.Out());
    return hr;
}

} // namespace

HRESULT ChooseFilter(SelectDialog& dialog, IFilterGraph* graph, PIN_DIRECTION direction, IBaseFilter** filter)
{
    if (!filter) return E_POINTER;
    *filter = nullptr;
    ComPtr<IItemEnumerator> all, list;
    ComPtr<IItemPredicate> hasFree;
    HRESULT hr = GraphFilterEnumerator::Create(graph, all.Out());
    if (SUCCEEDED(hr)) hr = HasFreePinPredicate::Create(direction, hasFree.Out());
    if (SUCCEEDED(hr)) hr = FilteredEnumerator::Create(all.get(), hasFree.get(), list.Out());
    if (FAILED(hr)) return hr;

    ComPtr<INamedItem> picked;
    // With one matching filter the second Next gives something other than S_OK, and that filter is
    // taken without asking.
    hr = PickItem(
        dialog, list.get(), u"Select filter", [](HRESULT second) { return second == S_OK; }, picked);
    if (hr != S_OK) return hr;
    return HandOutObject(picked.get(), IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

HRESULT ChoosePin(SelectDialog& dialog, IItemEnumerator* pins, IPin** pin)
{
    if (!pin) return E_POINTER;
    *pin = nullptr;
    if (!pins) return E_POINTER;
    ComPtr<INamedItem> picked;
    // Any success of the second Next (S_FALSE too) opens the dialog.
    HRESULT hr = PickItem(
        dialog, pins, u"Select pin on filter", [](HRESULT second) { return SUCCEEDED(second); }, picked);
    if (hr != S_OK) return hr;
    return HandOutObject(picked.get(), IID_IPin, reinterpret_cast<void**>(pin));
}

HRESULT ChooseFreePin(SelectDialog& dialog, PIN_DIRECTION direction, IBaseFilter* filter, IPin** pin)
{
    if (!pin) return E_POINTER;
    *pin = nullptr;
    ComPtr<IItemEnumerator> list;
    if (HRESULT hr = FilteredPins(filter, direction, list); FAILED(hr)) return hr;
    return ChoosePin(dialog, list.get(), pin);
}

// Unlike ChooseFreePin, this offers the filter's pins without the direction and free-pin test.
HRESULT ChooseAnyPin(SelectDialog& dialog, IBaseFilter* filter, IPin** pin)
{
    if (!pin) return E_POINTER;
    *pin = nullptr;
    ComPtr<IItemEnumerator> list;
    if (HRESULT hr = FilterPinEnumerator::Create(filter, list.Out()); FAILED(hr)) return hr;
    return ChoosePin(dialog, list.get(), pin);
}

} // namespace corvane
