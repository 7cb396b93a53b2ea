// ClassFactory: the IClassFactory that DllGetClassObject hands out for one row
// of the module's class table.
//
// It is counted in LiveObjectCount from construction to its last Release, so
// a module with a factory out cannot be unloaded. CreateInstance follows the
// birth convention of ComObjectBase: the new object (count 0) is taken to 1
// and back around the QueryInterface the caller asked for, so an interface the
// object lacks destroys it again. Safe from any thread.
#pragma once

#include <atomic>

#include <framework/class_template.h>
#include <platform/com.h>

namespace framework {

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const ClassTemplate& row);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ~ClassFactory();   // only through Release

    const ClassTemplate& row_;
    std::atomic<LONG> refs_{0};
};

}  // namespace framework
