// Where the registry says a class lives:
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, default value.
#pragma once

#include "platform/com.h"

#include <string>

namespace platform::com {

// The module name of the class's in-process server (as registered: a full
// path or a device name such as "monitor.dll"), or REGDB_E_CLASSNOTREG when
// the class has no such key or the value is not a non-empty string.
HRESULT FindInprocServer(REFCLSID clsid, std::u16string& moduleName);

} // namespace platform::com
