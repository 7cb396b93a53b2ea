// The item lists of the graph that feed the Select dialog, and the predicates
// that thin them out. Items are ObjectItems whose object is the filter or pin
// itself, named by QueryFilterInfo / QueryPinInfo.
//
//   GraphFilterEnumerator  every filter of the graph      ends with the graph's value (S_FALSE)
//   FilterPinEnumerator    every pin of a filter          ends with the filter's value (S_FALSE)
//   FilteredEnumerator     the accepted inner items       ends with E_INVALIDARG
//
//   HasFreePinPredicate(d) a filter with an unconnected pin of direction d
//   FreePinPredicate(d)    an unconnected pin of direction d
//
// Each Create hands out a new object with the creator's reference.
#pragma once

#include "com_ptr.h"

#include <editing/counted_object.h>
#include <editing/item_model.h>
#include <platform/dshow.h>

namespace corvane {

class GraphFilterEnumerator : public Counted<IItemEnumerator, IID_IItemEnumerator> {
public:
    static HRESULT Create(IFilterGraph* graph, IItemEnumerator** list);
    STDMETHODIMP Reset() override;
    STDMETHODIMP Next(INamedItem** item) override;

private:
    explicit GraphFilterEnumerator(IFilterGraph* graph) : graph_(graph) {}
    ComPtr<IFilterGraph> graph_;
    ComPtr<IEnumFilters> filters_;
};

class FilterPinEnumerator : public Counted<IItemEnumerator, IID_IItemEnumerator> {
public:
    static HRESULT Create(IBaseFilter* filter, IItemEnumerator** list);
    STDMETHODIMP Reset() override;
    STDMETHODIMP Next(INamedItem** item) override;

private:
    explicit FilterPinEnumerator(IBaseFilter* filter) : filter_(filter) {}
    ComPtr<IBaseFilter> filter_;
    ComPtr<IEnumPins> pins_;
};

class FilteredEnumerator : public Counted<IItemEnumerator, IID_IItemEnumerator> {
public:
    static HRESULT Create(IItemEnumerator* inner, IItemPredicate* predicate, IItemEnumerator** list);
    STDMETHODIMP Reset() override;
    STDMETHODIMP Next(INamedItem** item) override;

private:
    FilteredEnumerator(IItemEnumerator* inner, IItemPredicate* predicate)
        : inner_(inner), predicate_(predicate)
    {
    }
    ComPtr<IItemEnumerator> inner_;
    ComPtr<IItemPredicate> predicate_;
};

class HasFreePinPredicate : public Counted<IItemPredicate, IID_IItemPredicate> {
public:
    static HRESULT Create(PIN_DIRECTION direction, IItemPredicate** predicate);
    STDMETHODIMP_(int) Accept(INamedItem* item) override;

private:
    explicit HasFreePinPredicate(PIN_DIRECTION direction) : direction_(direction) {}
    PIN_DIRECTION direction_;
};

class FreePinPredicate : public Counted<IItemPredicate, IID_IItemPredicate> {
public:
    static HRESULT Create(PIN_DIRECTION direction, IItemPredicate** predicate);
    STDMETHODIMP_(int) Accept(INamedItem* item) override;

private:
    explicit FreePinPredicate(PIN_DIRECTION direction) : direction_(direction) {}
    PIN_DIRECTION direction_;
};

} // namespace corvane
