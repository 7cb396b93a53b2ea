// The exports of a COM server module built on the framework, written from its
// class table by one macro:
//
//   const framework::ClassTemplate kClasses[] = {...};
//   FRAMEWORK_COM_SERVER(kClasses)
//
// defines, with C linkage and nothing else exported: DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer, DllUnregisterServer and DllMain. The
// functions below are their bodies; tests call them with a table of their own.
#pragma once

#include <framework/class_template.h>
#include <framework/registration.h>

namespace framework {

// S_OK with a new ClassFactory (count 1) for the first row whose CLSID is
// clsid; E_POINTER, E_NOINTERFACE (riid is not IUnknown or IClassFactory),
// CLASS_E_CLASSNOTAVAILABLE, E_OUTOFMEMORY.
HRESULT GetClassObject(const ClassTable& table, REFCLSID clsid, REFIID riid, void** ppv);

// S_OK when no object or factory of this module is alive and no LockServer
// lock is held; else S_FALSE.
HRESULT CanUnloadNow();

// Process attach stores the module handle and runs the rows' load routines
// (TRUE); detach runs them with FALSE. Always TRUE.
BOOL LibraryEntry(const ClassTable& table, HINSTANCE module, DWORD reason);

}  // namespace framework

#define FRAMEWORK_COM_SERVER(rows)                                                            \
    MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)        \
    {                                                                                         \
        return ::framework::GetClassObject(::framework::MakeClassTable(rows), rclsid, riid, ppv); \
    }                                                                                         \
    MODULE_EXPORT HRESULT DllCanUnloadNow() { return ::framework::CanUnloadNow(); }           \
    MODULE_EXPORT HRESULT DllRegisterServer()                                                 \
    {                                                                                         \
        return ::framework::RegisterAllClasses(::framework::MakeClassTable(rows));            \
    }                                                                                         \
    MODULE_EXPORT HRESULT DllUnregisterServer()                                               \
    {                                                                                         \
        return ::framework::UnregisterAllClasses(::framework::MakeClassTable(rows));          \
    }                                                                                         \
    MODULE_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID)                        \
    {                                                                                         \
        return ::framework::LibraryEntry(::framework::MakeClassTable(rows), module, reason);  \
    }
