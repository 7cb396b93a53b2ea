// serialize.so as the platform loads it: self-registration writes both class
// keys and both filter mapper entries, COM creates the filters from them, and
// unregistration takes everything away again.
#include <gtest/gtest.h>

#include <algorithm>

#include <framework/com_ref.h>

#include "serial_from_file_filter.h"
#include "serial_to_file_filter.h"
#include "test_support.h"

namespace serialize {
namespace {

using libs_test::ClassesRootString;
using libs_test::RegisteredFilterNames;

// Takes the module through its whole life in a registry hive under a temporary directory:
// register, look at the keys, create both filters through COM, release them, unregister and look
// again. Lists does an exact search in the filter names, and the test uses it on a list fetched
// after each of the two registration calls. The order matters, since creation depends on the keys
// written by the first call.
bool Lists(const std::vector<std::u16string>& names, const std::u16string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(SerializeRegistrationTest, RegisterCreateAndUnregisterThroughTheModule)
{
    libs_test::TempDir dir;
    // The hive is set up before anything registers. Locals are destroyed in reverse order, so COM
    // closes first, then the hive, and the directory under it goes last.
    libs_test::HiveScope hive(dir);
    libs_test::ComScope com;
    const std::u16string toFile = u"CLSID\\{A17169C2-8EA3-42ED-9C83-E48B5E16B937}";
    const std::u16string fromFile = u"CLSID\\{77D31CEA-AE19-4656-8FDF-EBC38B90E113}";

    ASSERT_EQ(libs_test::CallModuleExport(u"serialize.dll", u"DllRegisterServer"), S_OK);
    EXPECT_EQ(ClassesRootString(toFile), u"Serial to File");
    EXPECT_EQ(ClassesRootString(fromFile), u"Serial from file");
    // Only the end is compared, because the path in front depends on where the module lies.
    EXPECT_TRUE(ClassesRootString(fromFile + u"\\InprocServer32").ends_with(u"serialize.so"));
    EXPECT_EQ(ClassesRootString(toFile + u"\\InprocServer32", u"ThreadingModel"), u"Both");
    const auto names = RegisteredFilterNames();
    EXPECT_TRUE(Lists(names, u"Serial to File"));
    EXPECT_TRUE(Lists(names, u"Serial from file"));

    {
        framework::ComRef<IFileSinkFilter> sink;
        EXPECT_EQ(CoCreateInstance(CLSID_SerialToFile, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSinkFilter,
                                   sink.OutVoid()),
                  S_OK);
        framework::ComRef<IFileSourceFilter> source;
        EXPECT_EQ(CoCreateInstance(CLSID_SerialFromFile, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSourceFilter,
                                   source.OutVoid()),
                  S_OK);
    }
    // Both references ended with the block above, so no filter from this test still holds the
    // module in use here.
    CoFreeUnusedLibraries();

    ASSERT_EQ(libs_test::CallModuleExport(u"serialize.dll", u"DllUnregisterServer"), S_OK);
    EXPECT_EQ(ClassesRootString(toFile), u"");
    EXPECT_EQ(ClassesRootString(fromFile), u"");
    const auto after = RegisteredFilterNames();
    EXPECT_FALSE(Lists(after, u"Serial to File"));
    EXPECT_FALSE(Lists(after, u"Serial from file"));
}

}  // namespace
}  // namespace serialize
