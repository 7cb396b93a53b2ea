// The media type record: ownership of the format block and pUnk, equality,
// wildcard matching; the wide-string helpers and the object list.
#include <gtest/gtest.h>

#include <cstring>

#include <framework/media_type_record.h>
#include <framework/object_list.h>
#include <framework/wide_string.h>

#include "test_types.h"

namespace framework::testing {
namespace {

// Checks MediaTypeRecord on top of raw AM_MEDIA_TYPE fields, then CopyWideBounded,
// DuplicateTaskString and ObjectList. The ownership tests take PlatformTaskMemBlockCount at the
// start and compare it at the end, so a block leaked or freed twice shows as a changed count.
// SetFormat supplies the format blocks, and CountedUnknown turns the references held through pUnk
// into a number that can be read. It lives on the test's stack, so its Release counts down and
// deletes nothing.
struct CountedUnknown final : IUnknown {
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

// Gives mt a new task memory block holding the characters without the terminator: "abcd" makes
// cbFormat 4. An earlier block is not freed, so mt must not own one when this is called.
void SetFormat(AM_MEDIA_TYPE& mt, const char* bytes)
{
    mt.cbFormat = static_cast<ULONG>(std::strlen(bytes));
    mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(mt.cbFormat));
    std::memcpy(mt.pbFormat, bytes, mt.cbFormat);
}

TEST(MediaTypeRecordTest, StartsAsTheEmptyRecord)
{
    MediaTypeRecord mt;
    EXPECT_EQ(mt.majortype, GUID_NULL);
    EXPECT_EQ(mt.bFixedSizeSamples, TRUE);
    EXPECT_EQ(mt.lSampleSize, 1u);
    EXPECT_EQ(mt.cbFormat, 0u);
    EXPECT_EQ(mt.pbFormat, nullptr);
    // The null major type is enough for this, whatever the format type says.
    EXPECT_TRUE(mt.IsPartial());
}

TEST(MediaTypeRecordTest, CopyOwnsAnIndependentFormatBlockAndAReference)
{
    long blocks = PlatformTaskMemBlockCount();
    CountedUnknown unk;
    {
        MediaTypeRecord source;
        source.majortype = MEDIATYPE_TestA;
        SetFormat(source, "abcd");
        source.pUnk = &unk;
        // The record releases pUnk when it is destroyed, so the raw assignment above needs a
        // reference of its own. refs goes from 1 to 2 here and to 3 with the copy.
        unk.AddRef();
        MediaTypeRecord copy;
        copy.CopyFrom(source);
        EXPECT_NE(copy.pbFormat, source.pbFormat);
        EXPECT_EQ(unk.refs, 3);
        copy.Clear();
        EXPECT_EQ(copy.pbFormat, nullptr);
        EXPECT_EQ(copy.pUnk, nullptr);
        EXPECT_EQ(copy.majortype, MEDIATYPE_TestA);   // the other fields stay
        // Clear freed the copy's block only; the source can still read its own.
        EXPECT_EQ(std::memcmp(source.pbFormat, "abcd", 4), 0);
        EXPECT_EQ(unk.refs, 2);
        copy.AssignFrom(source);
        copy.AssignFrom(copy);   // itself: nothing happens
        EXPECT_TRUE(copy.Equals(source));
    }
    // Both records have been destroyed by now. The second copy had raised refs to 3 again, and
    // their two releases leave the 1 that unk started with.
    EXPECT_EQ(unk.refs, 1);
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
}

TEST(MediaTypeRecordTest, LengthWithoutBlockCopiesAsNoFormat)
{
    AM_MEDIA_TYPE broken = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);
    broken.cbFormat = 16;   // and pbFormat null
    MediaTypeRecord copy;
    copy.CopyFrom(broken);
    EXPECT_EQ(copy.cbFormat, 0u);
    // The copy says 0 bytes and the broken type still says 16, so they differ whichever side is
    // asked.
    EXPECT_FALSE(copy.Equals(broken));
    EXPECT_FALSE(MediaTypesEqual(broken, copy));
}

TEST(MediaTypeRecordTest, FreeAllocatedTypeFreesRecordAndBlock)
{
    long blocks = PlatformTaskMemBlockCount();
    // The record itself is task memory as well, so two blocks have to be given back: this one and
    // the format block.
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    *mt = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);
    SetFormat(*mt, "xyz");
    FreeAllocatedType(mt);
    FreeAllocatedType(nullptr);
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
}

TEST(MediaTypeRecordTest, EqualityLooksAtTypesAndFormatOnly)
{
    MediaTypeRecord a, b;
    a.CopyFrom(MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1));
    b.CopyFrom(MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1));
    // These two fields differ from a's from here on, and no comparison below may notice.
    b.lSampleSize = 4096;
    b.bTemporalCompression = TRUE;
    EXPECT_TRUE(a.Equals(b));
    // Three steps for the format: 4 bytes against none, then equal lengths with a different last
    // byte, then that byte at index 3 patched from '5' to '4' so that the contents agree.
    SetFormat(a, "1234");
    EXPECT_FALSE(a.Equals(b));
    SetFormat(b, "1235");
    EXPECT_FALSE(a.Equals(b));
    b.pbFormat[3] = '4';
    EXPECT_TRUE(a.Equals(b));
    b.subtype = MEDIASUBTYPE_Test2;
    EXPECT_FALSE(a.Equals(b));
}

TEST(MediaTypeRecordTest, PartialWhenMajorOrFormatIsAny)
{
    EXPECT_FALSE(IsPartialType(MakeType(MEDIATYPE_TestA, GUID_NULL)));   // subtype not looked at
    EXPECT_TRUE(IsPartialType(MakeType(GUID_NULL, MEDIASUBTYPE_Test1)));
    EXPECT_TRUE(IsPartialType(MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1, GUID_NULL)));
}

TEST(MediaTypeRecordTest, PatternMatchingTable)
{
    // The format text stands beside each type because MakeType is given no format block; a null
    // text leaves the record without one.
    struct Case {
        AM_MEDIA_TYPE pattern;
        const char* patternFormat;
        AM_MEDIA_TYPE candidate;
        const char* candidateFormat;
        bool match;
    };
    // The format type stays at MakeType's default. It is neither null, as the test above shows,
    // nor FORMAT_None, as the row that expects no match for it shows.
    const AM_MEDIA_TYPE a1 = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);
    const Case cases[] = {
        {MakeType(GUID_NULL, GUID_NULL, GUID_NULL), nullptr, a1, "fmt", true},
        {MakeType(MEDIATYPE_TestA, GUID_NULL, GUID_NULL), nullptr, a1, "anything", true},
        {MakeType(MEDIATYPE_TestB, GUID_NULL, GUID_NULL), nullptr, a1, nullptr, false},
        {MakeType(GUID_NULL, MEDIASUBTYPE_Test1, GUID_NULL), nullptr, a1, nullptr, true},
        {MakeType(GUID_NULL, MEDIASUBTYPE_Test2, GUID_NULL), nullptr, a1, nullptr, false},
        {MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1, FORMAT_None), nullptr, a1, nullptr, false},
        {MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1), nullptr, a1, nullptr, true},
        {MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1), "fmt", a1, "fmt", true},
        {MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1), "fmt", a1, "fmx", false},
        {MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1), "fmt", a1, nullptr, false},
        {MakeType(MEDIATYPE_TestA, GUID_NULL), "fmt", a1, "fmt", true},
    };
    int i = 0;
    for (const Case& c : cases) {
        MediaTypeRecord pattern, candidate;
        // Copies, so that the blocks added below belong to this pass and are freed at its end; the
        // table stays untouched.
        pattern.CopyFrom(c.pattern);
        candidate.CopyFrom(c.candidate);
        if (c.patternFormat) SetFormat(pattern, c.patternFormat);
        if (c.candidateFormat) SetFormat(candidate, c.candidateFormat);
        // Rows count from 0: a failure in case 8 means "fmt" matched "fmx".
        EXPECT_EQ(candidate.MatchesPattern(pattern), c.match) << "case " << i;
        ++i;
    }
}

TEST(WideStringTest, BoundedCopyCutsAndTerminates)
{
    // Filled without a terminator, so one that CopyWideBounded failed to write would be noticed.
    WCHAR target[4] = {u'x', u'x', u'x', u'x'};
    // The limit includes the terminator: 4 units hold three characters and the zero.
    CopyWideBounded(target, u"abcdef", 4);
    EXPECT_EQ(std::u16string(target), u"abc");
    CopyWideBounded(target, u"", 4);
    EXPECT_EQ(target[0], 0);
    CopyWideBounded(target, nullptr, 4);
    EXPECT_EQ(target[0], 0);
    target[0] = u'q';
    // With no room at all not even a terminator is written, so the 'q' must survive.
    CopyWideBounded(target, u"abc", 0);
    EXPECT_EQ(target[0], u'q');
}

TEST(WideStringTest, TaskStringIsTheCallersToFree)
{
    long blocks = PlatformTaskMemBlockCount();
    WCHAR* copy = nullptr;
    ASSERT_EQ(DuplicateTaskString(u"Input", &copy), S_OK);
    EXPECT_EQ(std::u16string(copy), u"Input");
    CoTaskMemFree(copy);
    // A null source gives an empty string in a block of its own, which has to be freed like any
    // other.
    ASSERT_EQ(DuplicateTaskString(nullptr, &copy), S_OK);
    EXPECT_EQ(copy[0], 0);
    CoTaskMemFree(copy);
    EXPECT_EQ(DuplicateTaskString(u"x", nullptr), E_POINTER);
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
}

TEST(ObjectListTest, AddFindCopyClear)
{
    int a = 0, b = 0, c = 0;
    ObjectList list;
    ASSERT_TRUE(list.Add(&a));
    ASSERT_TRUE(list.Add(&b));
    EXPECT_TRUE(list.Contains(&b));
    EXPECT_FALSE(list.Contains(&c));
    ObjectList copy;
    ASSERT_TRUE(copy.Add(&c));
    // CopyFrom appends to what is there: one entry plus two makes three.
    ASSERT_TRUE(copy.CopyFrom(list));
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_TRUE(copy.Contains(&a));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Contains(&a));
    // The copy has its own entries, so clearing the list it came from takes nothing away.
    EXPECT_TRUE(copy.Contains(&a));
}

}  // namespace
}  // namespace framework::testing
