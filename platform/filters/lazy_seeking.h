// IMediaSeeking and IMediaPosition for a stock filter or pin: the platform's
// seeking pass-through, made on the first request, aggregated into the
// owner and told which pin leads upstream. Kept for the owner's life.
#pragma once

#include <platform/dshow.h>

#include <atomic>

namespace stockfilters {

class LazySeeking {
public:
    LazySeeking() = default;
    ~LazySeeking() { Reset(); }
    LazySeeking(const LazySeeking&) = delete;
    LazySeeking& operator=(const LazySeeking&) = delete;

    static bool Serves(REFIID riid) { return riid == IID_IMediaSeeking || riid == IID_IMediaPosition; }
    // The interface riid (one that Serves) of the pass-through, aggregated
    // into outer and forwarding through upstream; renderer is Init's first
    // argument (a renderer's input pin rather than a pin of a filter between).
    HRESULT QueryInterface(IUnknown* outer, BOOL renderer, IPin* upstream, REFIID riid, void** ppv);
    // Releases the object. The owner calls it before the pin it forwards
    // through goes.
    void Reset();

private:
    HRESULT Create(IUnknown* outer, BOOL renderer, IPin* upstream, IUnknown** object);

    std::atomic<IUnknown*> object_{nullptr}; // the aggregated object's inner IUnknown, counted
};

} // namespace stockfilters
