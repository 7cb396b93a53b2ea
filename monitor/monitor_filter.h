// MonitorFilter ("Tarn Monitor"): a pass-through filter that hands every
// sample on unchanged and writes a line to its EventLog for each thing that
// happens to it. The application names the log through IFileSinkFilter.
//
// Lines (after the log's "<ms>: "), where <id> is the filter object's address
// in lower-case hexadecimal, telling apart two monitors that share a log:
//
//   <id> CheckInputType: Video/RGB565 176x144 15fps     a pin's type test
//   <id> SetType (input):Video/RGB565 176x144 15fps     a pin adopted its type
//   <id> Run                                            before the base Run
//   GetState 2                                          every state query, then
//   Filter Video Renderer not ready                     one line per filter of the
//   Filter Video Renderer can't cue                     graph holding up a change
//   <id> Sample 4096 bytesD time 0 to 666666            D: discontinuity
//   <id> Sample 188 bytes untimed                       no (or only a start) time
//   <id> Late: 3 ms                                     a quality message
//
// Threads: the application's (connection, Run, GetState), the upstream
// streaming thread (samples, under the pass-through receive lock) and the
// downstream renderer's (quality). Each line is composed and written under the
// log's own lock; the GetState scan calls the other filters outside it.
#pragma once

#include <framework/class_template.h>
#include <framework/pass_through_filter.h>
#include <platform/dshow.h>

#include "event_log.h"

namespace monitor {

DEFINE_GUID(CLSID_TarnMonitor, 0x000A91F7, 0xCEB1, 0x478B, 0xAA, 0xC2, 0x0A, 0xAA, 0x73, 0x82, 0x8F, 0x02);

class MonitorFilter final : public framework::PassThroughFilter, public IFileSinkFilter {
public:
    // Registration data: merit MERIT_DO_NOT_USE, pins "Input" and "Output" of any type.
    static const framework::FilterSetup kSetup;

    // The class table's creation function. Null when out of memory;
    // E_OUTOFMEMORY in *hr when the pins cannot be made.
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    // Answers the state at once, whatever the time-out.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;

    // IFileSinkFilter
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;

protected:
    HRESULT TestInputType(const AM_MEDIA_TYPE* mt) override;
    HRESULT TypeAdopted(PIN_DIRECTION direction, const AM_MEDIA_TYPE* mt) override;
    HRESULT ProcessSample(IMediaSample* sample) override;
    HRESULT QualityNotice(Quality q) override;
    HRESULT ProposeOutputType(int index, framework::MediaTypeRecord* mt) override;

private:
    explicit MonitorFilter(IUnknown* outer);
    // Runs on the thread that drops the last reference: closes the log.
    ~MonitorFilter() override = default;

    // Logs one line per other filter of the graph that is not ready.
    void ReportWaitingFilters();
    LogText& Id(LogText& text) const { return text.Hex(id_); }

    const uintptr_t id_;
    EventLog log_;
};

}  // namespace monitor
