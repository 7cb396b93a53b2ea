// ComPtr<T>: the viewer's counted reference to a COM interface. Copying adds
// a reference, destruction releases it, so model nodes that are copied share
// their filter and pins as the graph view expects.
//
//   ComPtr<IPin> peer;
//   if (pin->ConnectedTo(peer.Out()) == S_OK) ...
//
// Out() drops what is held and hands out the slot for a callee that returns a
// new reference.
#pragma once

#include <platform/unknwn.h>

#include <utility>

namespace corvane {

template <class T> class ComPtr {
public:
    ComPtr() = default;
    // Takes a new reference to p.
    explicit ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    T** Out()
    {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // Adopts a reference the caller already owns.
    void Attach(T* p)
    {
        Reset();
        p_ = p;
    }

private:
    T* p_ = nullptr;
};

} // namespace corvane
