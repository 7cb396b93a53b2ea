// SerialToFileFilter ("Serial to File"): a renderer with one input pin of any
// type that writes the stream it receives into a stream file (stream_file.h):
// a type record each time the filter leaves Stopped, then one group per
// sample. The application names the file through IFileSinkFilter; the file
// is created (truncated) there and stays open until the next name or the
// filter's end, so a second run appends to the first.
//
// Threads and locks:
//   1. the filter lock (FilterBase, shared with the pin): state changes and
//      connection; Activate writes the header under it. Receive takes it only
//      to adopt a sample's new media type, and never while holding lock 2.
//   2. fileLock_: the file handle and its name. Receive holds it while it
//      writes a group, SetFileName while it swaps the file, so the streaming
//      thread never writes to a handle that is being closed. Innermost: only
//      file writes happen under it.
// The filter never calls another filter; its pin reports end of stream to the
// graph (EC_COMPLETE, carrying a write failure of the run) and the first
// failed write of a run (EC_ERRORABORT; Receive refuses the rest of the run).
#pragma once

#include <mutex>

#include <framework/class_template.h>
#include <framework/filter_base.h>
#include <framework/input_pin_base.h>
#include <platform/dshow.h>

#include "stream_file.h"

namespace serialize {

DEFINE_GUID(CLSID_SerialToFile, 0xA17169C2, 0x8EA3, 0x42ED, 0x9C, 0x83, 0xE4, 0x8B, 0x5E, 0x16, 0xB9, 0x37);

class SerialToFileFilter;

class SerialToFileInputPin final : public framework::InputPinBase {
public:
    explicit SerialToFileInputPin(SerialToFileFilter* filter);

    // Every type is accepted; none is offered.
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override { return S_OK; }
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override { return VFW_S_NO_MORE_ITEMS; }
    // Leaving Stopped: a type record with the connection's type and allocator.
    HRESULT Activate() override;

    // Sends EC_COMPLETE to the graph; the file stays open.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;

private:
    ALLOCATOR_PROPERTIES CurrentProperties();

    SerialToFileFilter* const filter_;
};

class SerialToFileFilter final : public framework::FilterBase, public IFileSinkFilter, public IAMFilterMiscFlags {
public:
    static const framework::FilterSetup kSetup;

    // The class table's creation function. Null when out of memory;
    // E_OUTOFMEMORY in *hr when the pin cannot be made.
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override;
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IFileSinkFilter. SetFileName creates the file (CREATE_ALWAYS, others may
    // read it); failures are HRESULT_FROM_WIN32 of the system error and leave
    // the filter without a file, still streaming.
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;
    // IAMFilterMiscFlags: a renderer, so the graph waits for its end of stream.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

private:
    friend class SerialToFileInputPin;

    explicit SerialToFileFilter(IUnknown* outer);
    // Runs on the thread that drops the last reference: deletes the pin and
    // closes the file.
    ~SerialToFileFilter() override;

    // Under fileLock_: a type record when type is given, then group and its
    // data when group is given. Nothing without a file. A write that fails
    // is cut off the file again (it ends on a whole record) and makes every
    // later Write of the run answer the same failure; *first tells the call
    // that met it.
    HRESULT Write(const AM_MEDIA_TYPE* type, const ALLOCATOR_PROPERTIES& props, const SampleGroup* group,
                  const BYTE* data, bool* first = nullptr);
    // A new run (leaving Stopped) or a new file forgets an earlier failure.
    void ForgetWriteFailure();
    HRESULT WriteFailure();

    framework::CriticalSection lock_;   // lock 1, the filter lock
    SerialToFileInputPin* input_ = nullptr;   // owned; null when it could not be made
    std::mutex fileLock_;                // lock 2
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HRESULT writeFailure_ = S_OK;        // under fileLock_
    uint64_t fileSize_ = 0;              // under fileLock_: bytes written since the file was created
    framework::OwnedWideString name_;
};

}  // namespace serialize
