// The test COM server (testserver.so, "testserver.dll" to the device): one
// class with a counter interface, a live-object count, and a log of its
// DllMain calls that outlives the module.
//
// DllMain appends 'A' (attach) or 'D' (detach) to the file that the
// environment variable TESTSERVER_LOG names, and refuses the attach when
// TESTSERVER_REFUSE_ATTACH is "1". DllRegisterServer registers the class with
// the module's full path as InprocServer32.
#pragma once

#include <platform/com.h>

// {6E1D2C3B-4A59-4F68-8B7A-1C2D3E4F5A6B}
DEFINE_GUID(CLSID_TestObject, 0x6E1D2C3B, 0x4A59, 0x4F68, 0x8B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B);
// {9F8E7D6C-5B4A-4392-8170-6F5E4D3C2B1A}
DEFINE_GUID(IID_ITestCounter, 0x9F8E7D6C, 0x5B4A, 0x4392, 0x81, 0x70, 0x6F, 0x5E, 0x4D, 0x3C, 0x2B, 0x1A);

struct ITestCounter : IUnknown {
    // Adds one to the object's own counter and returns the new value.
    STDMETHOD_(LONG, Increment)() PURE;
};

// Exported by the module besides the COM entry points: the number of live
// objects and class factories.
using TestServerLiveObjectsFunction = LONG (*)();
