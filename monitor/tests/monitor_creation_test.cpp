// Creating "Tarn Monitor" through its class factory while memory runs out at
// each allocation in turn: the factory answers E_OUTOFMEMORY and leaves no
// object behind, until a run succeeds with both pins.
#include <gtest/gtest.h>

#include <framework/class_factory.h>
#include <framework/com_ref.h>
#include <framework/com_server.h>
#include <framework/module_state.h>

#include "alloc_faults.h"
#include "monitor_filter.h"
#include "test_support.h"

namespace monitor {
namespace {

const framework::ClassTemplate kRows[] = {
    {u"Tarn Monitor", &CLSID_TarnMonitor, &MonitorFilter::Create, nullptr, &MonitorFilter::kSetup},
};

TEST(MonitorCreationTest, OutOfMemoryAtAnyStepFailsCreationCleanly)
{
    libs_test::ComScope com;
    framework::ComRef<IClassFactory> factory;
    ASSERT_EQ(framework::GetClassObject(framework::MakeClassTable(kRows), CLSID_TarnMonitor, IID_IClassFactory,
                                        factory.OutVoid()),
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
            framework::ComRef<IPin> in, out;
            EXPECT_EQ(filter->FindPin(u"In", in.Out()), S_OK);
            EXPECT_EQ(filter->FindPin(u"Out", out.Out()), S_OK);
            break;
        }
        ++failures;
        EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << n;
        EXPECT_FALSE(filter) << "allocation " << n;
        EXPECT_EQ(framework::LiveObjectCount(), objects) << "allocation " << n;
    }
    EXPECT_GE(failures, 2);   // the filter, then its pins
}

}  // namespace
}  // namespace monitor
