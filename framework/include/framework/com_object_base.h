// ComObjectBase: the base of every COM object the framework's libraries
// create (filters and pins): reference counting, aggregation and the live
// object count that decides when the module may be unloaded.
//
// Objects are born owned: a new object's count is 0 and the creator's first
// QueryInterface takes it to 1, so a class factory hands out the only
// reference. The object's own (non-delegating) IUnknown is `Inner()`; every
// interface the object exposes forwards QueryInterface, AddRef and Release to
// `Owner()`, the controlling IUnknown, which is the aggregate's when the
// object was created inside one and `Inner()` otherwise. A class that adds
// interfaces answers them in InnerQueryInterface with ReturnInterface and
// falls back to its base; it gets the forwarding IUnknown methods from
// FRAMEWORK_DELEGATE_UNKNOWN.
//
// Counts: increments are relaxed, decrements acquire-release, since streaming
// threads take and drop references too. Release at zero and destruction with
// references left assert in debug builds.
#pragma once

#include <atomic>

#include <platform/unknwn.h>

namespace framework {

class ComObjectBase {
public:
    // outer: the aggregating object's controlling IUnknown, or null.
    explicit ComObjectBase(IUnknown* outer);
    ComObjectBase(const ComObjectBase&) = delete;
    ComObjectBase& operator=(const ComObjectBase&) = delete;

    // The object's own IUnknown, in slot order; the destructor follows.
    virtual HRESULT InnerQueryInterface(REFIID riid, void** ppv);
    virtual ULONG InnerAddRef();
    virtual ULONG InnerRelease();
    // Runs on the thread that drops the last reference.
    virtual ~ComObjectBase();

    // Destroys an object that was never handed out (count 0), as InnerRelease
    // would: references the destructor takes and drops cannot destroy it twice.
    void DestroyUnreferenced();

    IUnknown* Owner() const { return outer_; }
    IUnknown* Inner() { return &inner_; }

    // Stores itf in *ppv and AddRefs it through that same interface.
    static HRESULT ReturnInterface(IUnknown* itf, void** ppv);

private:
    // A real IUnknown whose table calls the owner's Inner* operations; this is
    // what an aggregate holds and what IID_IUnknown answers.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(ComObjectBase* self) : self_(self) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
        {
            return self_->InnerQueryInterface(riid, ppv);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return self_->InnerAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return self_->InnerRelease(); }

    private:
        ComObjectBase* self_;
    };

    InnerUnknown inner_{this};
    IUnknown* const outer_;
    std::atomic<LONG> refs_{0};
};

}  // namespace framework

// The three IUnknown methods of every interface of a ComObjectBase-derived
// class: they reach the controlling IUnknown. A class that adds interface
// bases repeats it, so the one implementation overrides all of them.
#define FRAMEWORK_DELEGATE_UNKNOWN                                                        \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override            \
    {                                                                                     \
        return Owner()->QueryInterface(riid, ppv);                                        \
    }                                                                                     \
    ULONG STDMETHODCALLTYPE AddRef() override { return Owner()->AddRef(); }               \
    ULONG STDMETHODCALLTYPE Release() override { return Owner()->Release(); }
