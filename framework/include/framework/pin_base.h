// PinBase: the base of every pin built on the framework. It implements IPin
// and IQualityControl: the connection protocol between an output pin (which
// starts it with Connect) and an input pin (which answers ReceiveConnection),
// the choice of the media type, disconnection, and the segment values.
//
// A pin has no reference count of its own: its AddRef and Release are its
// filter's, and the filter creates and destroys it. A pin counts as connected
// exactly while it holds its peer.
//
// Connection contract (the output pin's filter lock is held throughout, also
// across the calls into the receiving pin):
//
//   output pin                                   receiving (input) pin
//   Connect(in, mt)
//     AgreeType: mt complete -> try mt only;
//       else in's types, then its own, each matching mt
//     AttemptConnection(in, type)
//       TestPeer(in)      direction; output pins take IMemInputPin
//       TestType(type)
//       peer := in; AdoptType(type)
//       in->ReceiveConnection(out, type) ----->  TestPeer, TestType, AdoptType,
//                                                FinishConnection (under its lock)
//       FinishConnection(in)   output pins choose the allocator here and
//                              call in->GetAllocator / NotifyAllocator
//     any failure: ReleasePeer, peer := none (and in->Disconnect when only
//     FinishConnection failed)
//
// Results and their precedence are those of the published IPin contract:
// E_POINTER first, then VFW_E_ALREADY_CONNECTED, then VFW_E_NOT_STOPPED. While
// negotiating, E_FAIL, E_INVALIDARG and VFW_E_TYPE_NOT_ACCEPTED are generic
// refusals; the first more specific failure is what Connect reports, and
// VFW_E_NO_ACCEPTABLE_TYPES when there was none.
#pragma once

#include <atomic>

#include <framework/com_object_base.h>
#include <framework/critical_section.h>
#include <framework/media_type_record.h>
#include <framework/wide_string.h>
#include <platform/dshow.h>

namespace framework {

class FilterBase;

class PinBase : public ComObjectBase, public IPin, public IQualityControl {
public:
    PinBase(FilterBase* filter, CriticalSection* lock, const WCHAR* name, PIN_DIRECTION direction);
    ~PinBase() override;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    ULONG InnerAddRef() override;
    ULONG InnerRelease() override;

    // Pin operations, in slot order. Activate, Deactivate and StartRunning
    // are called by the filter with its lock held; the connection hooks by
    // Connect and ReceiveConnection with it held.
    virtual LONG TypeListVersion();
    virtual HRESULT Activate();
    virtual HRESULT Deactivate();
    virtual HRESULT StartRunning(REFERENCE_TIME start);
    // S_OK accepts mt; anything else refuses it.
    virtual HRESULT TestType(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT AdoptType(const AM_MEDIA_TYPE* mt);
    virtual HRESULT TestPeer(IPin* peer);
    virtual HRESULT ReleasePeer();
    virtual HRESULT FinishConnection(IPin* peer);
    // The index-th type the pin offers: S_OK, or VFW_S_NO_MORE_ITEMS past the
    // end (also for a negative index).
    virtual HRESULT ProposeType(int index, MediaTypeRecord* mt) = 0;

    bool IsConnected() const { return ConnectedPin() != nullptr; }
    // The peer, borrowed; null when not connected.
    IPin* ConnectedPin() const { return connected_.load(std::memory_order_acquire); }
    // The agreed type; read under the filter lock, or while streaming.
    const MediaTypeRecord& MediaType() const { return mediaType_; }
    PIN_DIRECTION Direction() const { return direction_; }
    FilterBase* Filter() const { return filter_; }
    const WCHAR* Name() const { return name_.get(); }
    IPin* AsPin() { return static_cast<IPin*>(this); }
    bool HasRuntimeError() const { return runtimeError_.load(std::memory_order_acquire); }
    REFERENCE_TIME SegmentStart() const { return segmentStart_; }
    REFERENCE_TIME SegmentStop() const { return segmentStop_; }
    double SegmentRate() const { return segmentRate_; }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    // E_UNEXPECTED here: output pins take no stream control from upstream.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IQualityControl. Notify as an input pin answers it (accepts, does
    // nothing); output pins that take quality messages replace it.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

protected:
    HRESULT AgreeType(IPin* receivePin, const AM_MEDIA_TYPE* mt);
    HRESULT TryTypeList(IPin* receivePin, const AM_MEDIA_TYPE* pattern, IEnumMediaTypes* types);
    HRESULT AttemptConnection(IPin* receivePin, const AM_MEDIA_TYPE* mt);
    // Sets the peer with a reference / releases and clears it.
    void SetPeer(IPin* peer);
    void DropPeer();
    void SetRuntimeError(bool on) { runtimeError_.store(on, std::memory_order_release); }
    IQualityControl* QualitySink() const { return qualitySink_.load(std::memory_order_acquire); }
    CriticalSection* Lock() const { return lock_; }

private:
    OwnedWideString name_;
    // The fields below change under lock_ (the filter's), only while Stopped;
    // streaming threads read them without it.
    std::atomic<IPin*> connected_{nullptr};   // counted
    MediaTypeRecord mediaType_;
    const PIN_DIRECTION direction_;
    CriticalSection* const lock_;
    std::atomic<bool> runtimeError_{false};   // a refused type change until Deactivate
    FilterBase* const filter_;                // not counted
    std::atomic<IQualityControl*> qualitySink_{nullptr};   // not counted
    const LONG typeListVersion_ = 1;
    // Written by NewSegment on the upstream streaming thread.
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME segmentStop_ = INT64_MAX;
    double segmentRate_ = 1.0;
};

}  // namespace framework
