// The bodies of DllGetClassObject, DllCanUnloadNow and DllMain.
#include <framework/com_server.h>

#include <new>

#include <framework/class_factory.h>
#include <framework/module_state.h>
#include <platform/modules.h>

namespace framework {

// The interface is checked before the table, so an unsupported riid answers E_NOINTERFACE even for
// an unknown class. The first row with a matching clsid wins; rows without a clsid are passed
// over.
HRESULT GetClassObject(const ClassTable& table, REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    for (int i = 0; i < table.count; ++i) {
        const ClassTemplate& row = table.rows[i];
        if (!row.clsid || *row.clsid != clsid) continue;
        auto* factory = new (std::nothrow) ClassFactory(row);
        if (!factory) return E_OUTOFMEMORY;
        *ppv = static_cast<IClassFactory*>(factory);
        factory->AddRef();
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// A ClassFactory counts as a live object too, so a client holding nothing but a factory keeps the
// module loaded.
HRESULT CanUnloadNow() { return ServerLockCount() > 0 || LiveObjectCount() != 0 ? S_FALSE : S_OK; }

BOOL LibraryEntry(const ClassTable& table, HINSTANCE module, DWORD reason)
{
    if (reason != DLL_PROCESS_ATTACH && reason != DLL_PROCESS_DETACH) return TRUE;
    const bool attach = reason == DLL_PROCESS_ATTACH;
    if (attach) {
        DisableThreadLibraryCalls(module);
        SetModuleHandle(module);
    }
    // The module handle is stored before this loop, so a load hook can already use it on attach.
    // Detach walks the rows in the same order, passing FALSE.
    for (int i = 0; i < table.count; ++i) {
        const ClassTemplate& row = table.rows[i];
        if (row.load) row.load(attach ? TRUE : FALSE, row.clsid);
    }
    return TRUE;
}

}  // namespace framework
