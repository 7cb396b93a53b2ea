// HRESULTs as people read them: "VFW_E_NOT_CONNECTED (0x80040209)", the
// published name and the value. Codes without a published name in the
// platform's headers are the value alone ("0x80041234"). Win32 errors carried
// as HRESULTs are named "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)".
//
// Pure functions over a fixed table; safe from any thread.
#pragma once

#include <platform/types.h>

#include <string>

namespace mediatype {

// The published name, or null for a code the table does not hold.
const char* HResultName(HRESULT hr);

// "NAME (0xXXXXXXXX)", or "0xXXXXXXXX" without a name.
std::string HResultText(HRESULT hr);

} // namespace mediatype
