// GraphSeeking: the graph's IMediaSeeking. Every call goes to the seeking
// interfaces of the graph's rendered streams: for each renderer with a
// connected input, the renderer's own IMediaSeeking, else the one of the pin
// its input is connected to (which passes it further upstream, to the source).
//
// Setters go to every stream and succeed when all do (the first failure is
// returned); questions are answered by the first stream that answers, except
// the duration, stop position and preroll, which are the longest, and the
// capabilities, which are those all streams share. With no seekable stream every method
// answers E_NOTIMPL. A change of position restarts the EC_COMPLETE count,
// since every renderer will complete again.
//
// Threads: safe from any thread; no graph lock is held while the streams are
// called.
#pragma once

#include <vector>

#include <platform/dshow.h>

#include "dshow/com_ref.h"
#include "dshow/graph_part.h"

namespace platform::dshow {

class FilterGraph;

class GraphSeeking final : public IMediaSeeking {
public:
    explicit GraphSeeking(FilterGraph& graph) : graph_(graph) {}
    GraphSeeking(const GraphSeeking&) = delete;
    GraphSeeking& operator=(const GraphSeeking&) = delete;

    GRAPH_PART_UNKNOWN

    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

private:
    using Streams = std::vector<ComRef<IMediaSeeking>>;
    Streams Seekable() const;
    // call on every stream: S_OK when all succeed, else the first failure.
    template <class F> HRESULT ForAll(F call) const;
    // call on each stream until one succeeds; its result.
    template <class F> HRESULT FirstAnswer(F call) const;
    // The largest value a getter gives over all streams.
    template <class F> HRESULT Longest(LONGLONG* out, F get) const;

    FilterGraph& graph_;
};

} // namespace platform::dshow
