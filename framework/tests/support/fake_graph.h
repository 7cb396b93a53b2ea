// FakeGraph: a filter graph with just enough of IFilterGraph2 for the
// framework's filters (joining, ConnectDirect, Reconnect and ReconnectEx done
// at once on the calling thread) and an IMediaEventSink that records events.
// It lives on the test's stack; its reference count is only watched.
#pragma once

#include <mutex>
#include <vector>

#include <platform/dshow.h>

namespace framework::testing {

struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
    bool operator==(const GraphEvent&) const = default;
};

class FakeGraph final : public IFilterGraph2, public IMediaEventSink {
public:
    // When false the graph does not answer IFilterGraph2 (plain Reconnect).
    bool offerGraph2 = true;
    // Reconnections asked for during a connection run after ConnectDirect's
    // Connect returned, with no filter lock held, instead of at once.
    bool deferReconnect = false;
    // How often each reconnection entry was used.
    int reconnects = 0;
    int reconnectsEx = 0;

    std::vector<GraphEvent> Events();
    int CountEvents(LONG code);
    LONG refs() const { return refs_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    // IFilterGraph
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override;
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) override;
    HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override { return pin->Disconnect(); }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
    // IGraphBuilder
    HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) override { return ConnectDirect(out, in, nullptr); }
    HRESULT STDMETHODCALLTYPE Render(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Abort() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override { return S_OK; }
    // IFilterGraph2
    HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE RenderEx(IPin*, DWORD, DWORD*) override { return E_NOTIMPL; }
    // IMediaEventSink
    HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

private:
    struct Pending {
        IPin* pin;             // counted
        AM_MEDIA_TYPE* type;   // task memory or null
    };
    HRESULT Redo(IPin* pin, const AM_MEDIA_TYPE* mt);
    HRESULT Schedule(IPin* pin, const AM_MEDIA_TYPE* mt);
    void RunPending();

    std::vector<Pending> pending_;

    LONG refs_ = 0;
    std::mutex eventsLock_;
    std::vector<GraphEvent> events_;
};

}  // namespace framework::testing
