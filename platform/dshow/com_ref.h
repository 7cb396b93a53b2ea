// ComRef<T>: one counted reference to a COM interface, released when the
// ComRef goes away. Used inside the DirectShow objects for references that are
// held only for the length of a call (a pin's peer, the peer's seeking
// interface) so that no early return can leak one.
//
//   ComRef<IPin> peer;
//   if (pin->ConnectedTo(peer.Out()) != S_OK) return VFW_E_NOT_CONNECTED;
//
// Out() drops what the ComRef holds and hands out the slot for a callee that
// returns a new reference; Detach() gives the reference to the caller.
#pragma once

#include <utility>

namespace platform::dshow {

template <class T> class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    T** Out()
    {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

private:
    T* p_ = nullptr;
};

} // namespace platform::dshow
