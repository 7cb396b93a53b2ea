// The graph work of inserting a filter, its choices answered by the caller.
#include <editing/insert_filter.h>

#include <editing/catalogue.h>
#include <editing/com_helpers.h>

#include "com_ptr.h"

namespace corvane {

HRESULT FirstFreePin(PIN_DIRECTION direction, IBaseFilter* filter, IPin** pin)
{
    return FindUnconnectedPin(filter, direction, pin);
}

HRESULT AddCatalogueFilter(IGraphBuilder* graph, INamedItem* entry, const FileChoice& chooseFile,
                           IBaseFilter** added)
{
    if (added) *added = nullptr;
    if (!graph || !entry) return E_POINTER;
    ComPtr<IUnknown> object;
    ComPtr<IBaseFilter> filter;
    HRESULT hr = entry->GetItemObject(object.Out());
    if (SUCCEEDED(hr) && !object) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IBaseFilter, filter.OutVoid());
    if (SUCCEEDED(hr) && !filter) hr = E_NOINTERFACE;
    if (FAILED(hr)) return hr;

    // A file source or sink is named after its file, or left for the graph
    // to name when no file was chosen; the file is set before AddFilter.
    std::u16string name = entry->GetName();
    bool named = true;
    HRESULT fileResult = S_OK;
    ComPtr<IFileSourceFilter> source;
    if (SUCCEEDED(filter->QueryInterface(IID_IFileSourceFilter, source.OutVoid())) && source) {
        name = chooseFile(false);
        named = !name.empty();
        if (named) fileResult = source->Load(name.c_str(), nullptr);
    }
    ComPtr<IFileSinkFilter> sink;
    if (SUCCEEDED(filter->QueryInterface(IID_IFileSinkFilter, sink.OutVoid())) && sink) {
        name = chooseFile(true);
        named = !name.empty();
        if (named) fileResult = sink->SetFileName(name.c_str(), nullptr);
    }
    (void)graph->AddFilter(filter.get(), named ? name.c_str() : nullptr);
    if (added) *added = filter.Detach();
    return FAILED(fileResult) ? fileResult : S_OK;
}

HRESULT FindCatalogueEntry(IGraphBuilder* graph, std::u16string_view name, INamedItem** entry)
{
    if (!entry) return E_POINTER;
    *entry = nullptr;
    ComPtr<IItemEnumerator> catalogue;
    HRESULT hr = OpenCatalogue(graph, catalogue.Out());
    if (FAILED(hr) || !catalogue) return FAILED(hr) ? hr : E_FAIL;
    ComPtr<INamedItem> item;
    while (catalogue->Next(item.Out()) == S_OK && item) {
        if (name == std::u16string_view(item->GetName())) {
            *entry = item.get();
            (*entry)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT InsertIntoConnection(IGraphBuilder* graph, IPin* pin, IBaseFilter* filter, const PinChoice& choosePin)
{
    if (!graph || !pin || !filter) return E_POINTER;
    ComPtr<IPin> newInput;
    HRESULT hr = choosePin(PINDIR_INPUT, filter, newInput.Out());
    if (FAILED(hr)) return hr;
    if (!newInput) return E_INVALIDARG;

    ComPtr<IPin> peer;
    if (pin->ConnectedTo(peer.Out()) == S_OK) {
        (void)graph->Disconnect(pin);
        (void)graph->Disconnect(peer.get());
    } else {
        peer.Reset();
    }
    hr = graph->Connect(pin, newInput.get());
    if (SUCCEEDED(hr) && peer) {
        // Chosen only now: a filter may make its outputs once its input is connected.
        ComPtr<IPin> newOutput;
        hr = choosePin(PINDIR_OUTPUT, filter, newOutput.Out());
        if (SUCCEEDED(hr)) hr = newOutput ? graph->Connect(newOutput.get(), peer.get()) : E_INVALIDARG;
    }
    return hr;
}

} // namespace corvane
