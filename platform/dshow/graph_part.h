// Pieces shared by the interface parts of the filter graph manager.
//
// The graph is one COM object with one reference count; each group of its
// interfaces (control, events, seeking, video window) is a part object held
// inside FilterGraph whose IUnknown methods reach the graph's. A part class
// says GRAPH_PART_UNKNOWN in its declaration and GRAPH_PART_UNKNOWN_IMPL(Part)
// in its source file, with graph_ its FilterGraph&, so that one
// implementation overrides the IUnknown slots of all its interfaces. The
// automation interfaces among them derive from IDispatch, which this platform
// does not provide: GRAPH_NO_DISPATCH answers its four methods E_NOTIMPL.
#pragma once

#include <platform/dshow.h>

#define GRAPH_PART_UNKNOWN                                                                                   \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;                                           \
    STDMETHODIMP_(ULONG) AddRef() override;                                                                  \
    STDMETHODIMP_(ULONG) Release() override;

// In the part's source file, where FilterGraph is complete.
#define GRAPH_PART_UNKNOWN_IMPL(Part)                                                                        \
    HRESULT Part::QueryInterface(REFIID riid, void** ppv)                                                    \
    {                                                                                                        \
        return graph_.QueryInterface(riid, ppv);                                                             \
    }                                                                                                        \
    ULONG Part::AddRef()                                                                                     \
    {                                                                                                        \
        return graph_.AddRef();                                                                              \
    }                                                                                                        \
    ULONG Part::Release()                                                                                    \
    {                                                                                                        \
        return graph_.Release();                                                                             \
    }

#define GRAPH_NO_DISPATCH                                                                                    \
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override                                                    \
    {                                                                                                        \
        if (pctinfo) *pctinfo = 0;                                                                           \
        return E_NOTIMPL;                                                                                    \
    }                                                                                                        \
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override                                       \
    {                                                                                                        \
        if (ppTInfo) *ppTInfo = nullptr;                                                                     \
        return E_NOTIMPL;                                                                                    \
    }                                                                                                        \
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override                              \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }                                                                                                        \
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override       \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }
