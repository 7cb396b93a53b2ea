// monitor.so as the platform loads it: self-registration writes the class
// keys and the filter mapper entry, COM then creates the filter from them,
// and unregistration takes both away again.
#include <gtest/gtest.h>

#include <algorithm>

#include <framework/com_ref.h>

#include "monitor_filter.h"
#include "test_support.h"

namespace monitor {
namespace {

using libs_test::ClassesRootString;
using libs_test::RegisteredFilterNames;

// Needs an exact match of the whole name, including case.
bool Lists(const std::vector<std::u16string>& names, const std::u16string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(MonitorRegistrationTest, RegisterCreateAndUnregisterThroughTheModule)
{
    libs_test::TempDir dir;
    // Declared after dir, so it is destroyed first and the registry is closed before the folder
    // holding its hive is removed.
    libs_test::HiveScope hive(dir);
    libs_test::ComScope com;
    const std::u16string key = u"CLSID\\{000A91F7-CEB1-478B-AAC2-0AAA73828F02}";

    // The module is asked for by its device name, while the path registered below ends in
    // monitor.so. The call also unloads the module again, so the later creation has to find it
    // through the registry.
    ASSERT_EQ(libs_test::CallModuleExport(u"monitor.dll", u"DllRegisterServer"), S_OK);
    EXPECT_EQ(ClassesRootString(key), u"Tarn Monitor");
    EXPECT_TRUE(ClassesRootString(key + u"\\InprocServer32").ends_with(u"monitor.so"));
    EXPECT_EQ(ClassesRootString(key + u"\\InprocServer32", u"ThreadingModel"), u"Both");
    EXPECT_TRUE(Lists(RegisteredFilterNames(), u"Tarn Monitor"));

    {
        // The block releases both references before CoFreeUnusedLibraries, since a live filter
        // would keep the module in use.
        framework::ComRef<IBaseFilter> filter;
        ASSERT_EQ(CoCreateInstance(CLSID_TarnMonitor, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.OutVoid()),
                  S_OK);
        framework::ComRef<IFileSinkFilter> sink;
        EXPECT_EQ(filter->QueryInterface(IID_IFileSinkFilter, sink.OutVoid()), S_OK);
    }
    CoFreeUnusedLibraries();

    ASSERT_EQ(libs_test::CallModuleExport(u"monitor.dll", u"DllUnregisterServer"), S_OK);
    EXPECT_EQ(ClassesRootString(key), u"");
    EXPECT_FALSE(Lists(RegisteredFilterNames(), u"Tarn Monitor"));
    framework::ComRef<IBaseFilter> gone;
    // With the module released and its keys gone, creation has nothing left to find the class by.
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_TarnMonitor, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        gone.OutVoid())));
}

}  // namespace
}  // namespace monitor
