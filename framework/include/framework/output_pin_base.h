// OutputPinBase: an output pin with the sample transport of DirectShow: it
// chooses and sizes the allocator when its connection completes, commits and
// decommits it with the filter's state, and delivers samples, end of stream,
// flushes and segments to the connected input pin.
//
// Allocator choice (ChooseAllocator, at the end of Connect): the downstream
// pin's allocator, sized by SizeBuffers and accepted by its NotifyAllocator;
// when any of that fails, the platform's memory allocator
// (CLSID_MemoryAllocator) the same way. A concrete output pin supplies
// TestType, ProposeType and SizeBuffers.
//
// Threads: connection hooks run under the filter lock while Stopped, and
// that is when the allocator and input-pin fields change; streaming threads
// call GetOutputBuffer (which blocks in the allocator until a buffer is free
// or the allocator is decommitted) and the Send* operations without a lock.
#pragma once

#include <framework/pin_base.h>

namespace framework {

class OutputPinBase : public PinBase {
public:
    OutputPinBase(FilterBase* filter, CriticalSection* lock, const WCHAR* name);
    // Releases the allocator and the downstream IMemInputPin.
    ~OutputPinBase() override;

    // Output operations, in slot order.
    virtual HRESULT ChooseAllocator(IMemInputPin* peer, IMemAllocator** out);
    virtual HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT GetOutputBuffer(IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    virtual HRESULT Send(IMediaSample* sample);
    virtual HRESULT CreateAllocator(IMemAllocator** out);
    virtual HRESULT SendEndOfStream();
    virtual HRESULT SendBeginFlush();
    virtual HRESULT SendEndFlush();
    virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    HRESULT TestPeer(IPin* peer) override;
    HRESULT ReleasePeer() override;
    HRESULT FinishConnection(IPin* peer) override;
    HRESULT Activate() override;
    HRESULT Deactivate() override;

    // Borrowed; null when none.
    IMemAllocator* Allocator() const { return allocator_; }
    IMemInputPin* InputPin() const { return inputPin_; }

protected:
    // Replaces the allocator (reference taken on the new one); filter lock held.
    void SetAllocator(IMemAllocator* allocator);
    IMemAllocator** AllocatorSlot() { return &allocator_; }

private:
    // Set while connecting (filter lock held, Stopped); read by streaming threads.
    IMemAllocator* allocator_ = nullptr;   // counted
    IMemInputPin* inputPin_ = nullptr;     // counted
};

// Makes the platform's memory allocator (CLSID_MemoryAllocator).
HRESULT CreateMemoryAllocator(IMemAllocator** out);

}  // namespace framework
