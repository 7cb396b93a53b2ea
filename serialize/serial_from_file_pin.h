// SerialFromFileOutputPin: the output pin of "Serial from file". It offers
// the media type of the loaded file's header, sizes the allocator with the
// file's allocator properties, and plays the file's samples on a reader
// thread of its own while the filter is paused or running.
//
// The reader thread (started by Activate, joined by Deactivate):
//
//   send the pin's segment; read the header again (its allocator properties)
//   loop: asked to stop?                         -> end
//         next group head (StreamReader)         end of file -> end of stream, end
//         get an output buffer                   fails (decommitted) -> end
//         fill it: new type, restored flags, times, sync point, discontinuity
//         (the first sample delivered after each start), data; Send
//
// Stop: Deactivate decommits the allocator first, which releases the thread
// when it waits for a buffer, then raises the stop flag, then waits for the
// thread (holding the filter lock). The flag is tested at the top of every
// pass; it is an atomic rather than an event because nobody ever waits on it. The thread therefore never takes the
// filter lock: it calls downstream and reads the file without any lock.
// Fields below the thread handle belong to the reader thread while it runs
// and to the filter (under its lock, Stopped) otherwise.
#pragma once

#include <atomic>

#include <framework/media_type_record.h>
#include <framework/output_pin_base.h>
#include <platform/dshow.h>

#include "stream_file.h"

namespace serialize {

class SerialFromFileFilter;

class SerialFromFileOutputPin final : public framework::OutputPinBase {
public:
    SerialFromFileOutputPin(SerialFromFileFilter* filter, framework::CriticalSection* lock);
    // Stops a reader thread that is still running.
    ~SerialFromFileOutputPin() override;

    // The load check on file (not owned): S_OK and the header's type and
    // allocator properties kept; E_INVALIDARG, E_OUTOFMEMORY. Filter lock
    // held, Stopped.
    HRESULT CheckFile(HANDLE file);

    // Only the stored type, and only once a file passed the check.
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;
    // Asks for exactly the stored allocator properties.
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Activate() override;
    HRESULT Deactivate() override;

    // A source takes no quality messages.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override { return E_NOTIMPL; }

private:
    static DWORD ReaderThread(LPVOID self);
    void Play();
    // Fills sample from head and the file; false when it is not to be sent.
    bool FillSample(IMediaSample* sample, GroupHead& head);
    void StopReader();

    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    std::atomic<bool> stopping_{false};
    // The reader thread's while it runs.
    FileSource source_;
    StreamReader reader_{source_};
    ALLOCATOR_PROPERTIES storedProps_{1, 1, 1, 0};   // of the last type record read
    framework::MediaTypeRecord storedType_;          // of the header
    bool loaded_ = false;                            // a file passed the check
};

}  // namespace serialize
