/*
 * Presents the seeking interfaces of all the graph's streams as one. Seekable collects the streams
 * anew for each request, so nothing has to be updated when the graph changes. Changes go to every
 * stream through ForAll, most queries take the first stream that answers through FirstAnswer, and
 * lengths take the largest value through Longest. Capabilities and formats count only when all
 * streams share them. With no seekable stream the answer is E_NOTIMPL.
 */
#include "dshow/graph_seeking.h"

#include <algorithm>

#include "dshow/filter_graph.h"
#include "dshow/graph_pins.h"

namespace platform::dshow {

GRAPH_PART_UNKNOWN_IMPL(GraphSeeking)

GraphSeeking::Streams GraphSeeking::Seekable() const
{
    Streams streams;
    // Works on a snapshot, so the list's lock is not held while filters are called.
    for (const ComRef<IBaseFilter>& f : graph_.Filters().Snapshot()) {
        if (!graph_.IsRenderer(f.get()) || !HasConnectedInput(f.get())) continue;
        ComRef<IMediaSeeking> seeking;
        if (SUCCEEDED(f->QueryInterface(IID_IMediaSeeking, seeking.OutVoid())) && seeking) {
            streams.push_back(std::move(seeking));
            // A renderer that seeks by itself stands for its stream; going on to its pins could
            // list the same stream twice.
            continue;
        }
        // Otherwise the output pin that feeds each input is asked, so a renderer with two
        // connected inputs can contribute two streams.
        for (const ComRef<IPin>& in : PinsOf(f.get(), PINDIR_INPUT, false)) {
            ComRef<IPin> peer = PeerOf(in.get());
            if (peer && SUCCEEDED(peer->QueryInterface(IID_IMediaSeeking, seeking.OutVoid())) && seeking)
                streams.push_back(std::move(seeking));
        }
    }
    return streams;
}

// Goes on after a failure so that the remaining streams still get the change, and returns the
// first error. Nothing is rolled back: after a failure some streams may have changed and others
// not. Success codes such as S_FALSE come back as S_OK.
template <class F> HRESULT GraphSeeking::ForAll(F call) const
{
    Streams streams = Seekable();
    if (streams.empty()) return E_NOTIMPL;
    HRESULT first = S_OK;
    for (const ComRef<IMediaSeeking>& s : streams) {
        HRESULT hr = call(s.get());
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

// Any success code ends the search, S_FALSE included. If all streams fail, the error of the last
// one is returned.
template <class F> HRESULT GraphSeeking::FirstAnswer(F call) const
{
    HRESULT hr = E_NOTIMPL;
    for (const ComRef<IMediaSeeking>& s : Seekable()) {
        hr = call(s.get());
        if (SUCCEEDED(hr)) return hr;
    }
    return hr;
}

// Failing streams are passed over: answers of 100, an error and 250 give 250 with S_OK. The flag,
// not the value, marks the first answer, so *out is never read before it was written and stays
// untouched when no stream answers.
template <class F> HRESULT GraphSeeking::Longest(LONGLONG* out, F get) const
{
    if (!out) return E_POINTER;
    bool any = false;
    HRESULT last = E_NOTIMPL;
    for (const ComRef<IMediaSeeking>& s : Seekable()) {
        LONGLONG value = 0;
        last = get(s.get(), &value);
        if (FAILED(last)) continue;
        *out = any ? std::max(*out, value) : value;
        any = true;
    }
    return any ? S_OK : last;
}

HRESULT GraphSeeking::GetCapabilities(DWORD* pCapabilities)
{
    if (!pCapabilities) return E_POINTER;
    Streams streams = Seekable();
    if (streams.empty()) return E_NOTIMPL;
    // Starts with all bits set, so that each stream can only take some away: 0x7 and 0x5 leave
    // 0x5. A stream that fails to answer counts as 0 and clears everything.
    DWORD common = ~DWORD(0);
    for (const ComRef<IMediaSeeking>& s : streams) {
        DWORD caps = 0;
        if (FAILED(s->GetCapabilities(&caps))) caps = 0;
        common &= caps;
    }
    *pCapabilities = common;
    return S_OK;
}

// Narrows the caller's bits to the common ones. Asked 0x3 with 0x1 common stores 0x1 and gives
// S_FALSE; with 0x4 common it stores 0 and gives E_FAIL. Asking for 0 gives S_OK, because the
// comparison comes before the test for zero.
HRESULT GraphSeeking::CheckCapabilities(DWORD* pCapabilities)
{
    if (!pCapabilities) return E_POINTER;
    DWORD asked = *pCapabilities, common = 0;
    HRESULT hr = GetCapabilities(&common);
    if (FAILED(hr)) return hr;
    *pCapabilities = asked & common;
    if (*pCapabilities == asked) return S_OK;
    return *pCapabilities ? S_FALSE : E_FAIL;
}

HRESULT GraphSeeking::IsFormatSupported(const GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    Streams streams = Seekable();
    if (streams.empty()) return E_NOTIMPL;
    // A single stream that says no, or fails, is enough for S_FALSE, since SetTimeFormat would
    // have to switch all of them.
    for (const ComRef<IMediaSeeking>& s : streams)
        if (s->IsFormatSupported(pFormat) != S_OK) return S_FALSE;
    return S_OK;
}

HRESULT GraphSeeking::QueryPreferredFormat(GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    return FirstAnswer([&](IMediaSeeking* s) { return s->QueryPreferredFormat(pFormat); });
}

HRESULT GraphSeeking::GetTimeFormat(GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    return FirstAnswer([&](IMediaSeeking* s) { return s->GetTimeFormat(pFormat); });
}

HRESULT GraphSeeking::IsUsingTimeFormat(const GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    // S_FALSE is a success code, so a "no" from the first stream that answers is final.
    return FirstAnswer([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(pFormat); });
}

HRESULT GraphSeeking::SetTimeFormat(const GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    // All streams need the same format, because SetPositions sends the same numbers to each of
    // them.
    return ForAll([&](IMediaSeeking* s) { return s->SetTimeFormat(pFormat); });
}

HRESULT GraphSeeking::GetDuration(LONGLONG* pDuration)
{
    // The graph lasts as long as its longest stream: durations of 90 and 120 give 120.
    return Longest(pDuration, [](IMediaSeeking* s, LONGLONG* v) { return s->GetDuration(v); });
}

HRESULT GraphSeeking::GetStopPosition(LONGLONG* pStop)
{
    return Longest(pStop, [](IMediaSeeking* s, LONGLONG* v) { return s->GetStopPosition(v); });
}

HRESULT GraphSeeking::GetCurrentPosition(LONGLONG* pCurrent)
{
    if (!pCurrent) return E_POINTER;
    // Takes one stream's position as it is; unlike the duration, it is not the largest of all.
    return FirstAnswer([&](IMediaSeeking* s) { return s->GetCurrentPosition(pCurrent); });
}

HRESULT GraphSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                        const GUID* pSourceFormat)
{
    if (!pTarget) return E_POINTER;
    return FirstAnswer([&](IMediaSeeking* s) {
        return s->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
    });
}

HRESULT GraphSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                   DWORD dwStopFlags)
{
    // The mask strips modifier flags such as AM_SEEKING_ReturnTime, which say nothing about
    // whether the position moves.
    const bool moves = (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    // A pointer is required only for a position that is to change; with AM_SEEKING_NoPositioning
    // it may be null and is passed on as null.
    if (moves && !pCurrent) return E_POINTER;
    if ((dwStopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning && !pStop)
        return E_POINTER;
    // Each stream gets the caller's values; one stream's answer (with
    // AM_SEEKING_ReturnTime) must not become the next one's request.
    const LONGLONG current = pCurrent ? *pCurrent : 0, stop = pStop ? *pStop : 0;
    bool first = true;
    HRESULT hr = ForAll([&](IMediaSeeking* s) {
        LONGLONG c = current, e = stop;
        HRESULT r =
            s->SetPositions(pCurrent ? &c : nullptr, dwCurrentFlags, pStop ? &e : nullptr, dwStopFlags);
        // Only the first stream that succeeds writes back. If 500 is asked and the first stream
        // settles on 480, the second is still asked for 500, while the caller sees 480.
        if (SUCCEEDED(r) && first) {
            if (pCurrent) *pCurrent = c;
            if (pStop) *pStop = e;
            first = false;
        }
        return r;
    });
    // Needs success from every stream and a change of the current position; moving only the stop
    // position does not restart completion.
    if (SUCCEEDED(hr) && moves) graph_.Events().RestartCompletion();
    return hr;
}

HRESULT GraphSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    return FirstAnswer([&](IMediaSeeking* s) { return s->GetPositions(pCurrent, pStop); });
}

HRESULT GraphSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    return FirstAnswer([&](IMediaSeeking* s) { return s->GetAvailable(pEarliest, pLatest); });
}

HRESULT GraphSeeking::SetRate(double dRate)
{
    // Sent to every stream, so that none runs at a different speed from the others.
    return ForAll([&](IMediaSeeking* s) { return s->SetRate(dRate); });
}

HRESULT GraphSeeking::GetRate(double* pdRate)
{
    if (!pdRate) return E_POINTER;
    return FirstAnswer([&](IMediaSeeking* s) { return s->GetRate(pdRate); });
}

HRESULT GraphSeeking::GetPreroll(LONGLONG* pllPreroll)
{
    // The largest value is reported, so that it covers the stream with the longest preroll.
    return Longest(pllPreroll, [](IMediaSeeking* s, LONGLONG* v) { return s->GetPreroll(v); });
}

} // namespace platform::dshow
