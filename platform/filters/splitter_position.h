// SplitterPosition: the splitter's playing segment (start, stop and rate in
// media time) and the arithmetic of IMediaSeeking::SetPositions, apart from
// the threads that act on it.
//
// The start is where the next run of the streaming thread begins; the stop
// is where every stream ends (the duration unless a caller moved it). Only
// rate 1.0 is played. All members lock, so the application's thread may seek
// while the reader thread reads the stop position.
#pragma once

#include <mutex>
#include <platform/dshow.h>

namespace stockfilters {

struct Segment {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    double rate = 1.0;
};

class SplitterPosition {
public:
    // A new file: the segment is the whole file.
    void Reset(REFERENCE_TIME duration);

    REFERENCE_TIME Duration() const;
    Segment Current() const;
    REFERENCE_TIME Stop() const { return Current().stop; }

    // SetPositions with the published flags: each of current and stop is left
    // (AM_SEEKING_NoPositioning), set (Absolute), moved by its value
    // (Relative: the current position from now, the stop from the old stop) or,
    // for the stop only, put its value after the new start (Incremental).
    // Positions are kept within the file; AM_SEEKING_ReturnTime writes the
    // result back. now is the position playback has reached. S_OK, S_FALSE
    // when neither flag asks for a change, E_POINTER, E_INVALIDARG (a stop
    // before the start, unknown flags); startMoved tells whether the start
    // was set, which restarts the streams.
    HRESULT Apply(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags, REFERENCE_TIME now,
                  bool& startMoved);

private:
    REFERENCE_TIME Limit() const;
    REFERENCE_TIME Clamp(REFERENCE_TIME t) const;

    mutable std::mutex lock_; // guards the fields; innermost, never held while calling out
    REFERENCE_TIME duration_ = 0;
    Segment segment_;
};

} // namespace stockfilters
