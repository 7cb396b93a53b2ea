// Identity of the COM server module the registration tests build from the
// framework (fwtestfilters.so): a pass-through filter with registration data,
// and a plain object that offers no IAMovieSetup.
#pragma once

#include <platform/types.h>

DEFINE_GUID(CLSID_FwTestPass, 0x5E5E0001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01);
DEFINE_GUID(CLSID_FwTestPlain, 0x5E5E0002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02);
