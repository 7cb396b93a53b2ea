// MonitorFilter: the pass-through hooks that write the monitor's log.
#include "monitor_filter.h"

#include <new>

#include <framework/com_ref.h>
#include <framework/pin_base.h>
#include <mediatype/media_type_text.h>

namespace monitor {
namespace {

using framework::ComRef;

// GUID_NULL as both major type and subtype is the registration wildcard for any media type.
const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
// The pin names are writable arrays because REGFILTERPINS takes a non-const string pointer.
WCHAR kInputName[] = u"Input";
WCHAR kOutputName[] = u"Output";
// The second flag that differs between the rows, bOutput, marks the direction. The order matches
// the pins' indexes, input first.
const REGFILTERPINS kPins[] = {
    {kInputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
    {kOutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
};

// Set while this thread's monitor asks the other filters of its graph for
// their state: a second monitor there must not scan back, or two monitors
// would query each other without end.
thread_local bool t_scanning = false;

// A null type adds nothing, so the line is still written with its prefix alone.
LogText& Describe(LogText& text, const AM_MEDIA_TYPE* mt)
{
    if (mt) text.Text(mediatype::DescribeMediaType(*mt));
    return text;
}

// COM guarantees one fixed pointer per object only for IID_IUnknown; other interface pointers to
// the same object may differ. If the first query fails, the answer is false.
bool SameObject(IUnknown* a, IUnknown* b)
{
    ComRef<IUnknown> ia, ib;
    a->QueryInterface(IID_IUnknown, ia.OutVoid());
    b->QueryInterface(IID_IUnknown, ib.OutVoid());
    return ia && ia.get() == ib.get();
}

}  // namespace

// The 2 is the length of kPins and must change with it.
const framework::FilterSetup MonitorFilter::kSetup = {&CLSID_TarnMonitor, u"Tarn Monitor", MERIT_DO_NOT_USE, 2, kPins};

MonitorFilter::MonitorFilter(IUnknown* outer)
    : PassThroughFilter(outer, CLSID_TarnMonitor), id_(reinterpret_cast<uintptr_t>(this))
{
}

framework::ComObjectBase* MonitorFilter::Create(IUnknown* outer, HRESULT* hr)
{
    // When memory runs out here the result is null and *hr is left as it was. When only the pins
    // fail, the object is still returned, along with the error in *hr.
    auto* filter = new (std::nothrow) MonitorFilter(outer);
    // Both pins come together; one without its name is not whole either.
    if (filter && (!filter->PinAt(0) || !filter->PinAt(0)->Name() || !filter->PinAt(1)->Name()))
        *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT MonitorFilter::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSinkFilter) return ReturnInterface(static_cast<IFileSinkFilter*>(this), ppv);
    return PassThroughFilter::InnerQueryInterface(riid, ppv);
}

HRESULT MonitorFilter::Run(REFERENCE_TIME start)
{
    log_.Record([&](LogText& t) { Id(t).Text(u" Run"); });
    return PassThroughFilter::Run(start);
}

HRESULT MonitorFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    *state = CurrentState();
    log_.Record([&](LogText& t) { t.Text(u"GetState ").Number(*state); });
    // With monitors A and B in one graph, A's scan calls B's GetState on this same thread; B logs
    // its own line, sees the flag and does not scan back.
    if (!t_scanning) {
        t_scanning = true;
        ReportWaitingFilters();
        t_scanning = false;
    }
    return S_OK;
}

void MonitorFilter::ReportWaitingFilters()
{
    IFilterGraph* graph = Graph();
    if (!graph) return;
    ComRef<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Out())) || !filters) return;
    for (;;) {
        ComRef<IBaseFilter> filter;
        // Any result but S_OK ends the scan, so a graph that changes meanwhile may be reported
        // only in part.
        if (filters->Next(1, filter.Out(), nullptr) != S_OK || !filter) break;
        // Asking itself would add another GetState line to the log for every query.
        if (SameObject(filter.get(), Owner())) continue;
        FILTER_STATE other;
        // The zero time-out keeps the scan from waiting on a filter in transition. Only the result
        // code is used, not the state.
        const HRESULT hr = filter->GetState(0, &other);
        const char16_t* why = hr == VFW_S_STATE_INTERMEDIATE ? u" not ready" : hr == VFW_S_CANT_CUE ? u" can't cue" : nullptr;
        if (!why) continue;
        FILTER_INFO info{};
        if (FAILED(filter->QueryFilterInfo(&info))) continue;
        // QueryFilterInfo hands out a counted reference to the graph; without this release each
        // reported filter would leak one.
        if (info.pGraph) info.pGraph->Release();
        // Text reads the name up to its zero, so one is forced at the end in case a filter filled
        // the whole array.
        info.achName[MAX_FILTER_NAME - 1] = 0;
        log_.Record([&](LogText& t) { t.Text(u"Filter ").Text(info.achName).Text(why); });
    }
}

HRESULT MonitorFilter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    if (!name) return E_POINTER;
    // Success means the name was stored; a file that could not be opened is not reported here.
    return log_.SetFileName(name) ? S_OK : E_OUTOFMEMORY;
}

HRESULT MonitorFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) { return log_.GetCurFile(name, mt); }

HRESULT MonitorFilter::TestInputType(const AM_MEDIA_TYPE* mt)
{
    log_.Record([&](LogText& t) { Describe(Id(t).Text(u" CheckInputType: "), mt); });
    return S_OK;
}

HRESULT MonitorFilter::TypeAdopted(PIN_DIRECTION direction, const AM_MEDIA_TYPE* mt)
{
    const char16_t* side = direction == PINDIR_INPUT ? u" SetType (input):" : u" SetType (output):";
    log_.Record([&](LogText& t) { Describe(Id(t).Text(side), mt); });
    return S_OK;
}

HRESULT MonitorFilter::ProcessSample(IMediaSample* sample)
{
    if (!log_.IsOpen()) return S_OK;   // the sample path's cost without a log: this test
    // The sample is questioned before Record, because the log's lock must not be held during calls
    // into a sample.
    const LONG length = sample->GetActualDataLength();
    const bool discontinuity = sample->IsDiscontinuity() == S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    // Only a sample with both times counts as timed; VFW_S_NO_STOP_TIME does not.
    const bool timed = sample->GetTime(&start, &stop) == S_OK;
    log_.Record([&](LogText& t) {
        Id(t).Text(u" Sample ").Number(length).Text(u" bytes");
        if (discontinuity) t.Text(u"D");
        if (timed)
            t.Text(u" time ").Number(start).Text(u" to ").Number(stop);
        else
            t.Text(u" untimed");
    });
    return S_OK;
}

HRESULT MonitorFilter::QualityNotice(Quality q)
{
    // Late is in 100 ns units, so 35000 becomes 3 ms; the division truncates toward zero, and an
    // early sample gives a negative number.
    const auto lateMs = static_cast<int32_t>(q.Late / 10000);
    log_.Record([&](LogText& t) { Id(t).Text(u" Late: ").Number(lateMs).Text(u" ms"); });
    return S_FALSE;
}

// The output offers no type of its own: its types are the upstream pin's.
HRESULT MonitorFilter::ProposeOutputType(int, framework::MediaTypeRecord*) { return E_UNEXPECTED; }

}  // namespace monitor
