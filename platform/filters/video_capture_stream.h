// CaptureStream: the video capture filter's own thread. From Pause to Stop
// it waits for each frame of the camera; while the filter runs it fills an
// output buffer with the frame, stamps it with the graph clock (start =
// clock time minus the run's start time, stop = start + the frame duration;
// no times without a clock) and delivers it; while paused the frames are
// let go, as a live source does. A refused delivery ends the run's thread
// quietly, as for any pushing source; a failing camera ends it with
// EC_ERRORABORT.
//
// Stop is two steps, both taken by the filter under its lock: RequestStop
// sets the stop event that every wait of the thread watches, then (after the
// allocator was decommitted, which fails a thread waiting for a buffer) Join
// waits for the thread. The thread never takes the filter lock.
#pragma once

#include "video_capture_source.h"

#include <platform/kernel.h>

namespace stockfilters {

class VideoCaptureFilter;

class CaptureStream {
public:
    explicit CaptureStream(VideoCaptureFilter* filter) : filter_(filter) {}
    // RequestStop and Join.
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Starts the thread on a started source.
    HRESULT Start(CaptureSource* source, const CaptureFormat& format);
    void RequestStop();
    void Join();

private:
    static DWORD ThreadMain(LPVOID self);
    void Loop();
    HRESULT Deliver(bool discontinuity);
    bool Stopping() const;

    VideoCaptureFilter* const filter_;
    // Set by Start before the thread exists; read by the thread only.
    CaptureSource* source_ = nullptr;
    CaptureFormat format_;
    HANDLE stop_ = nullptr; // manual reset; made once, kept
    HANDLE thread_ = nullptr;
};

} // namespace stockfilters
