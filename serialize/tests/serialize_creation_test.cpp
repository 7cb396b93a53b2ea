// Creating both serializing filters through their class factory while memory
// runs out at each allocation in turn: the factory answers E_OUTOFMEMORY and
// leaves no object behind (or the filter copes), until a run succeeds with the
// filter's pin.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <framework/class_factory.h>
#include <framework/com_ref.h>
#include <framework/com_server.h>
#include <framework/module_state.h>

#include "alloc_faults.h"
#include "serial_from_file_filter.h"
#include "serial_to_file_filter.h"
#include "test_support.h"

namespace serialize {
namespace {

const framework::ClassTemplate kRows[] = {
    {u"Serial to File", &CLSID_SerialToFile, &SerialToFileFilter::Create, nullptr, &SerialToFileFilter::kSetup},
    {u"Serial from file", &CLSID_SerialFromFile, &SerialFromFileFilter::Create, nullptr, &SerialFromFileFilter::kSetup},
};

// Runs creation with the n-th allocation failing, n = 1, 2, ... until a run
// hits no failure. A filter that was made despite a failure is handed to
// check (which may load a file into it).
void CreateUntilItWorks(REFCLSID clsid, const char16_t* pin, const std::function<void(IBaseFilter*)>& check)
{
    framework::ComRef<IClassFactory> factory;
    ASSERT_EQ(framework::GetClassObject(framework::MakeClassTable(kRows), clsid, IID_IClassFactory, factory.OutVoid()),
              S_OK);
    const LONG objects = framework::LiveObjectCount();
    int failures = 0;
    for (int n = 1; n < 100; ++n) {
        framework::ComRef<IBaseFilter> filter;
        libs_test::FailNthNothrowAllocation(n);
        const HRESULT hr = factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid());
        const bool failed = libs_test::NothrowFailureHappened();
        libs_test::FailNthNothrowAllocation(0);
        if (!failed) {
            ASSERT_EQ(hr, S_OK);
            framework::ComRef<IPin> found;
            EXPECT_EQ(filter->FindPin(pin, found.Out()), S_OK);
            check(filter.get());
            break;
        }
        if (SUCCEEDED(hr)) {   // a shortage the filter gets over
            check(filter.get());
            continue;
        }
        ++failures;
        EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << n;
        EXPECT_FALSE(filter) << "allocation " << n;
        EXPECT_EQ(framework::LiveObjectCount(), objects) << "allocation " << n;
    }
    EXPECT_GE(failures, 2);   // the filter, then its pin
}

TEST(SerializeCreationTest, OutOfMemoryAtAnyStepFailsCreationCleanly)
{
    libs_test::ComScope com;
    libs_test::TempDir dir;
    // A header and one empty sample.
    std::vector<unsigned char> file(75, 0);
    file[0] = 0xF0;
    file.insert(file.end(), {0xF2, 0, 0, 0, 0, 0});
    libs_test::WriteBytes(dir.Path("in.stream"), file);

    CreateUntilItWorks(CLSID_SerialToFile, u"Input", [](IBaseFilter*) {});
    std::vector<HRESULT> loads;
    CreateUntilItWorks(CLSID_SerialFromFile, u"Output", [&](IBaseFilter* filter) {
        framework::ComRef<IFileSourceFilter> source;
        ASSERT_EQ(filter->QueryInterface(IID_IFileSourceFilter, source.OutVoid()), S_OK);
        loads.push_back(source->Load(dir.WidePath("in.stream").c_str(), nullptr));
    });
    // A source made without its read buffer reports the shortage at Load.
    EXPECT_NE(std::find(loads.begin(), loads.end(), E_OUTOFMEMORY), loads.end());
    for (HRESULT hr : loads) EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << std::hex << hr;
    EXPECT_EQ(loads.back(), S_OK);
}

}  // namespace
}  // namespace serialize
