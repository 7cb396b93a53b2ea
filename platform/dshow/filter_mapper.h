// FilterMapper: the platform's filter mapper (CLSID_FilterMapper), which keeps
// filter registrations in the registry (layout in filter_registry.h) and
// finds the filters that meet a merit and media type condition.
//
// Filters register themselves with RegisterFilter, then RegisterPin and
// RegisterPinType per pin; UnregisterFilter removes the filter with its pins.
// Calls about a filter or pin that is not registered answer
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); other registry failures come back
// as HRESULT_FROM_WIN32 of the registry's error. A pin name must be non-empty
// and hold no backslash (it is a key name): E_INVALIDARG otherwise.
// EnumMatchingFilters reads the registry once and hands out a snapshot.
//
// The object holds no state of its own, so every method is safe from any
// thread. It can be aggregated (the graph manager exposes it so).
#pragma once

#include "dshow/inner_unknown.h"

#include <platform/dshow.h>

namespace platform::dshow {

class FilterMapper final : public IFilterMapper {
public:
    // The creation function of the COM class table.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv)
    {
        return InnerUnknown<FilterMapper>::Create(outer, riid, ppv);
    }

    // IUnknown: delegates to the controlling unknown.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        return outer_->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

    // IFilterMapper
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) override;
    STDMETHODIMP RegisterFilterInstance(CLSID clsid, LPCWSTR Name, CLSID* MRId) override;
    STDMETHODIMP RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany,
                             CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) override;
    STDMETHODIMP RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType,
                                 CLSID clsSubType) override;
    STDMETHODIMP UnregisterFilter(CLSID Filter) override;
    STDMETHODIMP UnregisterFilterInstance(CLSID MRId) override;
    STDMETHODIMP UnregisterPin(CLSID Filter, LPCWSTR Name) override;
    // bInputNeeded: an input pin accepting clsInMaj/clsInSub; bRender: that
    // input pin is rendered (alone, some rendered input pin of that type);
    // bOututNeeded: an output pin of clsOutMaj/clsOutSub. GUID_NULL, asked or
    // registered, is any type. Merit at least dwMerit. Highest merit first.
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded,
                                     CLSID clsInMaj, CLSID clsInSub, BOOL bRender, BOOL bOututNeeded,
                                     CLSID clsOutMaj, CLSID clsOutSub) override;

private:
    friend class InnerUnknown<FilterMapper>;
    explicit FilterMapper(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) {}
    IUnknown* Interface(REFIID riid) { return riid == IID_IFilterMapper ? this : nullptr; }

    InnerUnknown<FilterMapper> inner_;
    IUnknown* const outer_; // the controlling unknown: the aggregating object's, or &inner_
};

} // namespace platform::dshow
