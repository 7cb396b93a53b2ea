/*
 * Presents the registered filters and then the cameras as one list of named items. OpenCatalogue
 * gets the filter mapper from the graph and wraps its enumerator in a CatalogueEnumerator. That
 * enumerator has two phases, told apart by cameras_: while it is invalid, records come from the
 * mapper, and once a camera search is open, items come from CameraSearch. Reset closes the search
 * and so returns to the first phase.
 */
#include <editing/com_helpers.h>
#include "com_ptr.h"

#include <editing/capture_source.h>
#include <editing/catalogue.h>
#include <new>

namespace corvane {
namespace {


} // namespace

// --- RegisteredFilterItem ------------------------------------------------------------

HRESULT RegisteredFilterItem::Create(const REGFILTER& record, INamedItem** item)
{
    *item = nullptr;
    try {
        return HandOut(new RegisteredFilterItem(record.Name, record.Clsid), item);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

RegisteredFilterItem::RegisteredFilterItem(LPCWSTR name, const CLSID& clsid)
    : ObjectItem(nullptr, name ? name : u""), clsid_(clsid)
{
}

// The filter is created anew at each call, from the class id kept in the item.
HRESULT RegisteredFilterItem::GetItemObject(IUnknown** object)
{
    if (!object) return E_POINTER;
    return CreateRunningObject(clsid_, nullptr, kAllContexts, IID_IUnknown,
                                       reinterpret_cast<void**>(object));
}

// --- CatalogueEnumerator -------------------------------------------------------------

HRESULT CatalogueEnumerator::Create(IEnumRegFilters* filters, IItemEnumerator** catalogue)
{
    if (!catalogue) return E_POINTER;
    *catalogue = nullptr;
    if (!filters) return E_POINTER;
    auto* made = new (std::nothrow) CatalogueEnumerator(filters);
    return made ? HandOut(made, catalogue) : E_OUTOFMEMORY;
}

// The enumerator holds its own reference to filters, released in the destructor, so the caller may
// drop its own after Create.
CatalogueEnumerator::CatalogueEnumerator(IEnumRegFilters* filters) : filters_(filters)
{
    filters_->AddRef();
}

CatalogueEnumerator::~CatalogueEnumerator()
{
    CloseCameras();
    filters_->Release();
}

// Marking the handle invalid makes a second call harmless and switches Next back to the registered
// filters.
void CatalogueEnumerator::CloseCameras()
{
    if (cameras_ == INVALID_HANDLE_VALUE) return;
    CameraSearch::Close(cameras_);
    cameras_ = INVALID_HANDLE_VALUE;
}

HRESULT CatalogueEnumerator::Reset()
{
    CloseCameras();
    return filters_->Reset();
}

// With two registered filters and one camera, the calls give S_OK three times and then E_FAIL.
// Without a camera the third call gives the mapper's own end value instead, usually S_FALSE.
// Callers should therefore take anything but S_OK as the end.
HRESULT CatalogueEnumerator::Next(INamedItem** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    if (cameras_ != INVALID_HANDLE_VALUE) {
        // The cameras are the catalogue's last part: after the last one it ends with E_FAIL.
        return CameraSearch::Continue(cameras_, item) == S_OK ? S_OK : E_FAIL;
    }
    const HRESULT registered = NextRegistered(item);
    if (registered == S_OK) return S_OK;
    // Start already delivers the first camera in item, so this call returns it and the next one
    // goes on with Continue.
    cameras_ = CameraSearch::Start(item);
    return cameras_ != INVALID_HANDLE_VALUE ? S_OK : registered;
}

// The next registered filter other than the video capture filter, which the
// camera entries stand for; otherwise the mapper's end value.
HRESULT CatalogueEnumerator::NextRegistered(INamedItem** item)
{
    // The loop repeats just for skipped capture filters. The record belongs to this method and is
    // freed on each way out, after the item has been made from it.
    for (;;) {
        REGFILTER* record = nullptr;
        HRESULT hr = filters_->Next(1, &record, nullptr);
        if (hr != S_OK) {
            if (record) CoTaskMemFree(record);
            return hr;
        }
        if (!record) return E_POINTER;
        if (record->Clsid == CLSID_VideoCapture) {
            CoTaskMemFree(record);
            continue;
        }
        hr = RegisteredFilterItem::Create(*record, item);
        CoTaskMemFree(record);
        return hr;
    }
}

HRESULT OpenCatalogue(IGraphBuilder* graph, IItemEnumerator** catalogue)
{
    if (!catalogue) return E_POINTER;
    *catalogue = nullptr;
    if (!graph) return E_POINTER;
    ComPtr<IFilterMapper> mapper;
    HRESULT hr = graph->QueryInterface(IID_IFilterMapper, mapper.OutVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IEnumRegFilters> filters;
    // Merit 0, null GUIDs and FALSE flags leave the match unrestricted by merit, media type or
    // pins.
    hr = mapper->EnumMatchingFilters(filters.Out(), 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL,
                                     GUID_NULL);
    if (FAILED(hr)) return hr;
    if (!filters) return E_FAIL;
    return CatalogueEnumerator::Create(filters.get(), catalogue);
}

} // namespace corvane
