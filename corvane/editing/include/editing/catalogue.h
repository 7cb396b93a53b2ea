// The filter catalogue: every filter that "Insert Filter" can offer. First
// the filters registered with the filter mapper, in the mapper's order and
// without conditions, leaving out the platform's video capture filter; then
// one entry per camera (CaptureDeviceItem), in the device search's order.
// Nothing is sorted or merged: a filter the mapper lists twice is offered twice.
//
//   ComPtr<IItemEnumerator> catalogue;
//   if (SUCCEEDED(OpenCatalogue(graph, catalogue.Out()))) select.RunSelectDialog(catalogue, ...);
//
// The catalogue ends with the mapper's end value (S_FALSE) when there is no
// camera, and with E_FAIL after the last camera. An entry's filter is created
// only by its GetItemObject, a new instance on every call.
#pragma once

#include <editing/object_item.h>
#include <platform/dshow.h>

namespace corvane {

// An entry for a registered filter: GetItemObject creates an instance of its class.
class RegisteredFilterItem : public ObjectItem {
public:
    static HRESULT Create(const REGFILTER& record, INamedItem** item);

    STDMETHODIMP GetItemObject(IUnknown** object) override;
    const CLSID& ClassId() const { return clsid_; }

private:
    RegisteredFilterItem(LPCWSTR name, const CLSID& clsid);

    CLSID clsid_;
};

class CatalogueEnumerator : public Counted<IItemEnumerator, IID_IItemEnumerator> {
public:
    // Takes a reference to filters; hands out the catalogue as IItemEnumerator.
    static HRESULT Create(IEnumRegFilters* filters, IItemEnumerator** catalogue);

    // Closes an open camera search, then resets the mapper's enumerator.
    STDMETHODIMP Reset() override;
    STDMETHODIMP Next(INamedItem** item) override;

private:
    explicit CatalogueEnumerator(IEnumRegFilters* filters);
    ~CatalogueEnumerator() override;
    HRESULT NextRegistered(INamedItem** item);
    void CloseCameras();

    IEnumRegFilters* filters_;
    HANDLE cameras_ = INVALID_HANDLE_VALUE;
};

// Queries graph for IFilterMapper and enumerates every registered filter.
// A failure yields no catalogue.
HRESULT OpenCatalogue(IGraphBuilder* graph, IItemEnumerator** catalogue);

} // namespace corvane
