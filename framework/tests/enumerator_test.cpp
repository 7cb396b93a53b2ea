// The pin and media type enumerators over a test filter: counts and results
// of Next and Skip, restarts without repeats after a pin-list change, clones.
#include <gtest/gtest.h>

#include <framework/module_state.h>

#include "test_filter.h"
#include "test_types.h"

namespace framework::testing {
namespace {

// The enumerator is opened over two pins, In before Out, before a test body starts. Pins a test
// adds later are therefore changes that happen during an enumeration.
class PinEnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        in = filter->AddInput(u"In");
        out = filter->AddOutput(u"Out");
        ASSERT_EQ(filter->EnumPins(pins.Out()), S_OK);
    }
    // Next adds a reference to each pin it hands out. Pass the number fetched, not the number
    // asked for, since unfilled slots may be null.
    void ReleaseAll(IPin** got, ULONG n)
    {
        for (ULONG i = 0; i < n; ++i) got[i]->Release();
    }

    TestFilter::Made filter = TestFilter::Make();
    TestInputPin* in = nullptr;
    TestOutputPin* out = nullptr;
    ComRef<IEnumPins> pins;
};

TEST_F(PinEnumeratorTest, NextForMoreThanThereAreGivesWhatThereIs)
{
    IPin* got[3] = {};
    ULONG fetched = 99;
    // Three are asked for and two exist: S_FALSE still delivers both, so callers have to look at
    // fetched and release those pins.
    EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0], in->AsPin());
    EXPECT_EQ(got[1], out->AsPin());
    ReleaseAll(got, 2);
    EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(PinEnumeratorTest, ArgumentChecks)
{
    IPin* got[2] = {};
    EXPECT_EQ(pins->Next(1, nullptr, nullptr), E_POINTER);
    // The fetched pointer may be null only if at most one pin is asked for; otherwise a caller
    // could not tell how many slots were filled.
    EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG);
    EXPECT_EQ(pins->Next(0, got, nullptr), S_FALSE);
    EXPECT_EQ(pins->Next(1, got, nullptr), S_OK);
    ReleaseAll(got, 1);
    EXPECT_EQ(pins->Clone(nullptr), E_POINTER);
}

TEST_F(PinEnumeratorTest, PinListChangeRestartsWithoutRepeats)
{
    IPin* got[2] = {};
    ULONG fetched = 0;
    ASSERT_EQ(pins->Next(2, got, &fetched), S_OK);
    ReleaseAll(got, 2);
    TestInputPin* added = filter->AddInput(u"In2");
    filter->BumpPinListVersion();
    // After the change Skip and Clone refuse, because the position no longer fits the list. Next
    // instead recovers by starting over.
    EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ComRef<IEnumPins> clone;
    EXPECT_EQ(pins->Clone(clone.Out()), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_FALSE(clone);
    // The restart passes over In and Out, which were already handed out, so only In2 remains of
    // the three pins and a request for two gives S_FALSE.
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(got[0], added->AsPin());
    ReleaseAll(got, 1);
    // Reset forgets what was handed out.
    EXPECT_EQ(pins->Reset(), S_OK);
    // Two of three pins are asked for, hence S_OK, and In is handed out a second time.
    EXPECT_EQ(pins->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(got[0], in->AsPin());
    ReleaseAll(got, 2);
}

TEST_F(PinEnumeratorTest, SkipAndCloneKeepPosition)
{
    EXPECT_EQ(pins->Skip(1), S_OK);
    ComRef<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(clone.Out()), S_OK);
    IPin* got = nullptr;
    // The clone begins at position 1, as the original did after Skip, and therefore returns Out.
    ASSERT_EQ(clone->Next(1, &got, nullptr), S_OK);
    EXPECT_EQ(got, out->AsPin());
    got->Release();
    // Only one pin is left, so skipping five gives S_FALSE but still moves to the end.
    EXPECT_EQ(pins->Skip(5), S_FALSE);   // position now at the end
    EXPECT_EQ(pins->Next(1, &got, nullptr), S_FALSE);
}

TEST_F(PinEnumeratorTest, EnumeratorKeepsItsFilterAlive)
{
    int live = LiveObjectCount();
    // Not counted, so it is valid only until pins is reset below.
    TestFilter* raw = filter.filter;
    filter.ref.Reset();
    EXPECT_EQ(LiveObjectCount(), live);   // filter and pins still there
    IPin* got = nullptr;
    ASSERT_EQ(pins->Next(1, &got, nullptr), S_OK);
    EXPECT_EQ(got, raw->PinAt(0)->AsPin());
    got->Release();
    pins.Reset();
    // The enumerator held the last reference; with it go three objects, the filter and its two
    // pins.
    EXPECT_EQ(LiveObjectCount(), live - 3);
}

// The pin offers a single type, so position 1 is already the end of the list.
class MediaTypeEnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pin = filter->AddOutput(u"Out");
        pin->types.offered = {MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1)};
        ASSERT_EQ(pin->EnumMediaTypes(types.Out()), S_OK);
    }

    TestFilter::Made filter = TestFilter::Make();
    TestOutputPin* pin = nullptr;
    ComRef<IEnumMediaTypes> types;
};

TEST_F(MediaTypeEnumeratorTest, NextHandsOutTaskMemoryRecords)
{
    long blocks = PlatformTaskMemBlockCount();
    AM_MEDIA_TYPE* got[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(got[0]->subtype, MEDIASUBTYPE_Test1);
    // One block more for one record, which the caller must free with FreeAllocatedType.
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks + 1);
    FreeAllocatedType(got[0]);
    EXPECT_EQ(types->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Asking for nothing succeeds even at the end of the list, unlike the pin enumerator, which
    // answers S_FALSE.
    EXPECT_EQ(types->Next(0, got, nullptr), S_OK);
    EXPECT_EQ(types->Next(2, got, nullptr), E_INVALIDARG);
    EXPECT_EQ(types->Next(1, nullptr, nullptr), E_POINTER);
}

TEST_F(MediaTypeEnumeratorTest, SkipReportsWhetherTheTypeBeforeExists)
{
    // The first Skip goes from 0 to 1 and passes the one type. The second has nothing left to
    // pass, hence S_FALSE.
    EXPECT_EQ(types->Skip(1), S_OK);
    EXPECT_EQ(types->Skip(1), S_FALSE);
    EXPECT_EQ(types->Reset(), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(types->Next(1, &got, nullptr), S_OK);
    FreeAllocatedType(got);
}

TEST_F(MediaTypeEnumeratorTest, SkipPastTheTopStaysAtTheEnd)
{
    // 1 + 0xFFFFFFFF once wrapped to position 0 and the list began again.
    EXPECT_EQ(types->Skip(1), S_OK);
    EXPECT_EQ(types->Skip(0xFFFFFFFFu), S_FALSE);
    AM_MEDIA_TYPE* got = nullptr;
    // Starts at 1 so that the 0 below proves Next wrote it.
    ULONG fetched = 1;
    EXPECT_EQ(types->Next(1, &got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(MediaTypeEnumeratorTest, CloneStartsWhereTheOriginalIs)
{
    ComRef<IEnumMediaTypes> clone;
    ASSERT_EQ(types->Clone(clone.Out()), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(clone->Next(1, &got, nullptr), S_OK);
    FreeAllocatedType(got);
    // The clone has used up the list while the original still stands at its first type.
    EXPECT_EQ(clone->Next(1, &got, nullptr), S_FALSE);
    ASSERT_EQ(types->Next(1, &got, nullptr), S_OK);   // independent position
    FreeAllocatedType(got);
}

}  // namespace
}  // namespace framework::testing
