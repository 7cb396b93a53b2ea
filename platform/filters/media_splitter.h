// MediaSplitter, "Media Splitter": the stock file source. Load opens a media
// file with libavformat and makes one output pin per video and audio stream
// ("Video", "Audio", "Video 2", ...; other streams are left out); while the
// filter is paused or running, compressed samples flow out of every
// connected pin with times relative to the segment start.
//
// Threads of one run (made when the filter leaves Stopped, ended by Stop):
//   the reader (SplitterReader) reads packets in file order and queues them
//   per pin (PacketQueue); each connected pin's delivery thread takes them
//   from its queue into samples of the downstream allocator and sends them.
// The queues let one renderer wait for its clock while another still gets
// packets that come later in the file.
//
//   Stopped --Pause--> Paused    commit the allocators (Activate), start the run
//   Paused/Running --Stop-->     abort the queues, decommit the allocators
//                                (Deactivate), join every thread of the run
//   SetPositions moving the start while a run is on:
//       abort the queues, BeginFlush downstream, join the run, EndFlush
//       downstream, start a new run at the new start (NewSegment first, the
//       first sample of each pin marked a discontinuity)
// Each of those waits ends: the queues' waits at Abort, GetBuffer at
// Decommit or at the downstream flush, which also releases a renderer that
// holds a sample.
//
// Locks: the filter lock (lock_, shared with the pins) guards Load, the state
// and the run; Stop, Pause and seeking hold it across their whole sequence,
// including the calls downstream (flush), in the order splitter → downstream
// that connections use too. The run's threads never take it. Then
// SplitterPosition's and each PacketQueue's own locks, innermost.
#pragma once

#include "media_file.h"
#include "splitter_position.h"

#include <atomic>
#include <framework/filter_base.h>
#include <memory>
#include <string>
#include <vector>

namespace stockfilters {

class SplitterOutputPin;
class SplitterReader;

class MediaSplitter final : public framework::FilterBase,
                            public IFileSourceFilter,
                            public IAMFilterMiscFlags {
public:
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);
    static const framework::FilterSetup kSetup;

    // The final Release, on whichever thread drops it: stops a run still on
    // (joining its threads), closes the file, deletes the pins.
    ~MediaSplitter() override;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    LONG PinListVersion() override;
    int PinCount() override { return pinCount_.load(std::memory_order_acquire); }
    framework::PinBase* PinAt(int index) override;
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // IFileSourceFilter. Load once per filter; the media type is not used.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) override;

    // IAMFilterMiscFlags: a source.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    // Seeking, for the pins' IMediaSeeking.
    SplitterPosition& Position() { return position_; }
    // The media time playback has reached: the segment start plus the latest
    // sample sent on any pin.
    REFERENCE_TIME CurrentPosition();
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);

private:
    explicit MediaSplitter(IUnknown* outer);
    HRESULT MakePins();
    // With the filter lock held.
    HRESULT StartRun();
    void AbortRun();
    void JoinRun();

    framework::CriticalSection lock_; // the filter lock, shared with the pins
    // Set once by Load under lock_; pins_ is not changed afterwards, so the
    // run's threads and PinAt read it without the lock.
    std::unique_ptr<MediaFile> file_;
    std::u16string fileName_;
    std::vector<std::unique_ptr<SplitterOutputPin>> pins_;
    std::atomic<int> pinCount_{0};
    SplitterPosition position_;
    // The run, under lock_: null while stopped.
    std::unique_ptr<SplitterReader> reader_;
};

} // namespace stockfilters
