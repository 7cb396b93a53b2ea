// ComRef<T>: one counted reference to a COM interface, released when the
// ComRef goes away, so that no early return leaks a reference.
//
//   ComRef<IPin> peer;
//   if (pin->ConnectedTo(peer.Out()) != S_OK) return VFW_E_NOT_CONNECTED;
//   ComRef<IMemInputPin> input;
//   peer->QueryInterface(IID_IMemInputPin, input.OutVoid());
//
// Out() drops what the ComRef holds and hands out the slot for a callee that
// returns a new reference; Retain() takes a new reference on a borrowed
// pointer; Attach() adopts one the caller owns; Detach() gives it away. It
// never changes the order of AddRef and Release calls the code spells out:
// it only makes the final Release automatic.
#pragma once

#include <utility>

namespace framework {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    ComRef(const ComRef& other) : p_(other.p_)
    {
        if (p_) p_->AddRef();
    }
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }

    // A new reference on a pointer the caller only borrows.
    static ComRef Retain(T* p)
    {
        ComRef r;
        r.p_ = p;
        if (p) p->AddRef();
        return r;
    }
    // Adopts a reference the caller already owns.
    static ComRef Attach(T* p)
    {
        ComRef r;
        r.p_ = p;
        return r;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    T** Out()
    {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }
    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

private:
    T* p_ = nullptr;
};

}  // namespace framework
