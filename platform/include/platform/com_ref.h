// ComRef<T>: the one counted reference to a COM interface that the whole code
// base uses (the platform's objects, the framework and its filters, the
// viewer). It never changes the order of AddRef and Release calls that the
// code spells out: it only makes the final Release automatic, so that no early
// return leaks a reference.
//
//   ComRef<IPin> peer;
//   if (pin->ConnectedTo(peer.Out()) != S_OK) return VFW_E_NOT_CONNECTED;
//   ComRef<IMemInputPin> input;
//   peer->QueryInterface(IID_IMemInputPin, input.OutVoid());
//
// Copying adds a reference and destruction releases it. Out() drops what is
// held and hands out the slot for a callee that returns a new reference;
// Retain() (or the explicit constructor) takes a new reference on a borrowed
// pointer; Attach() adopts one the caller owns; Detach() gives it away.
#pragma once

#include <utility>

namespace platform {

template <class T>
class ComRef {
public:
    ComRef() = default;
    // Takes a new reference on p, which the caller only borrows.
    explicit ComRef(T* p) : p_(p)
    {
        if (p_) p_->AddRef();
    }
    ~ComRef() { Reset(); }
    ComRef(const ComRef& other) : ComRef(other.p_) {}
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }

    // A new reference on a pointer the caller only borrows.
    [[nodiscard]] static ComRef Retain(T* p) { return ComRef(p); }
    // Adopts a reference the caller already owns.
    [[nodiscard]] static ComRef Attach(T* p)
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

} // namespace platform
