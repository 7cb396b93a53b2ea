// Media types and small helpers shared by the framework tests.
#pragma once

#include <framework/media_type_record.h>
#include <platform/com.h>
#include <platform/dshow.h>

namespace framework::testing {

DEFINE_GUID(MEDIATYPE_TestA, 0xA0000001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(MEDIATYPE_TestB, 0xA0000002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(MEDIASUBTYPE_Test1, 0xB0000001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(MEDIASUBTYPE_Test2, 0xB0000002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(MEDIASUBTYPE_Test3, 0xB0000003, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(FORMAT_Test, 0xC0000001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

// A complete type without a format block (the block is 0 bytes).
inline AM_MEDIA_TYPE MakeType(REFGUID major, REFGUID sub, REFGUID format = FORMAT_Test)
{
    AM_MEDIA_TYPE mt;
    ResetMediaType(mt);
    mt.majortype = major;
    mt.subtype = sub;
    mt.formattype = format;
    return mt;
}

// Keeps COM initialised on the test's thread.
class ComScope {
public:
    ComScope() { hr_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope()
    {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;
};

}  // namespace framework::testing
