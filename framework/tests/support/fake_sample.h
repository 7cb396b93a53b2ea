// FakeSample: a media sample that offers IMediaSample only (no
// IMediaSample2), so an input pin must build its properties one by one.
#pragma once

#include <atomic>
#include <vector>

#include <framework/media_type_record.h>
#include <platform/dshow.h>

namespace framework::testing {

// Starts with one reference that belongs to its creator and deletes itself at the last Release, so
// it has to be made with new. The state is public: a test can set up a sample directly or through
// the interface.
class FakeSample final : public IMediaSample {
public:
    // The buffer starts zero-filled, and the data length starts at the whole buffer, not at 0.
    explicit FakeSample(LONG size) : buffer_(size), actual_(size) {}

    bool sync = false, preroll = false, discontinuity = false;
    // startOnly matters only while hasTime is set.
    bool hasTime = false, startOnly = false;
    REFERENCE_TIME start = 0, stop = 0;
    bool hasMediaTime = false;
    LONGLONG mediaStart = 0, mediaStop = 0;
    // A type handed out by GetMediaType when set.
    MediaTypeRecord type;
    // Without it GetMediaType answers S_FALSE, whatever type holds.
    bool hasType = false;

    BYTE* data() { return buffer_.data(); }
    // Lets a test check that references taken on the sample were given back.
    LONG refs() const { return refs_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
    LONG STDMETHODCALLTYPE GetSize() override { return static_cast<LONG>(buffer_.size()); }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override;
    // S_FALSE is a success code as well, so callers must compare with S_OK rather than use
    // SUCCEEDED.
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return sync ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL on) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return preroll ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL on) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return actual_; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** mt) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return discontinuity ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL on) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* s, LONGLONG* e) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* s, LONGLONG* e) override;

private:
    // Atomic, so that threads can add and drop references without a lock.
    std::atomic<LONG> refs_{1};
    // Never resized, so pointers from GetPointer stay valid as long as the sample lives.
    std::vector<BYTE> buffer_;
    LONG actual_;
};

}  // namespace framework::testing
