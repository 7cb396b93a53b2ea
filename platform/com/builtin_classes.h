// The platform's own COM classes (filter graph, filter mapper, memory
// allocator, system clock, ...): CoCreateInstance and CoGetClassObject answer
// them from this table before they look at the registry.
//
// An area registers a class once, at load time, with a static registrar in
// its own source file:
//
//   static const platform::com::BuiltinClassRegistrar kRegistrar(
//       CLSID_SystemClock, &CreateSystemClock);
//
// The creation function gets the controlling outer IUnknown (null when the
// object is not aggregated) and the interface wanted. With an outer object it
// is only asked for IID_IUnknown (the table answers CLASS_E_NOAGGREGATION for
// anything else), and it hands back the object's inner, non-delegating
// IUnknown; a class that cannot be aggregated answers CLASS_E_NOAGGREGATION
// itself. It may run on any thread, concurrently.
#pragma once

#include "platform/com.h"

namespace platform::com {

using BuiltinCreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

class BuiltinClassRegistrar {
public:
    BuiltinClassRegistrar(REFCLSID clsid, BuiltinCreateFunction create);
    BuiltinClassRegistrar(const BuiltinClassRegistrar&) = delete;
    BuiltinClassRegistrar& operator=(const BuiltinClassRegistrar&) = delete;
};

// The creation function of a built-in class, or null.
BuiltinCreateFunction FindBuiltinClass(REFCLSID clsid);

// Creates an object of a built-in class (*ppv is set; null on failure):
// REGDB_E_CLASSNOTREG when the class is not built in.
HRESULT CreateBuiltinObject(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv);

// A class factory over a built-in class, for CoGetClassObject.
HRESULT GetBuiltinClassObject(REFCLSID clsid, REFIID riid, void** ppv);

} // namespace platform::com
