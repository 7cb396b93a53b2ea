// GUID text: the braced upper-case form, parsing, and the buffer rules.
#include <gtest/gtest.h>
#include <platform/com.h>

namespace {

// Converts one fixed GUID between its binary and braced text forms and checks how the conversions
// treat short buffers, malformed text and null arguments. The expected strings spell out this same
// value, so a change to one needs a change to the others. Its leading zeros (000A91F7, 0AAA)
// expose formatting that drops padding. The last two tests cover text returned in task memory and
// newly generated GUIDs.
constexpr GUID kSample = {0x000A91F7, 0xCEB1, 0x478B, {0xAA, 0xC2, 0x0A, 0xAA, 0x73, 0x82, 0x8F, 0x02}};

} // namespace

TEST(GuidText, FormatsBracedUpperCaseAndParsesBack)
{
    WCHAR text[CHARS_IN_GUID + 1];
    // The result counts the terminator: 38 characters of text and one null make 39.
    ASSERT_EQ(StringFromGUID2(kSample, text, CHARS_IN_GUID), 39);
    EXPECT_EQ(std::u16string(text), u"{000A91F7-CEB1-478B-AAC2-0AAA73828F02}");
    GUID parsed;
    ASSERT_EQ(CLSIDFromString(text, &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
    ASSERT_EQ(CLSIDFromString(u"{000a91f7-ceb1-478b-aac2-0aaa73828f02}", &parsed), S_OK) << "lower case";
    EXPECT_EQ(parsed, kSample);
    ASSERT_EQ(IIDFromString(text, &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
}

TEST(GuidText, ShortBufferWritesNothing)
{
    WCHAR text[CHARS_IN_GUID];
    std::fill(std::begin(text), std::end(text), u'#');
    // One character too few gives 0 rather than a truncated text.
    EXPECT_EQ(StringFromGUID2(kSample, text, CHARS_IN_GUID - 1), 0);
    EXPECT_EQ(text[0], u'#');
    EXPECT_EQ(StringFromGUID2(kSample, nullptr, CHARS_IN_GUID), 0);
}

TEST(GuidText, RefusesTextThatIsNotABracedGuid)
{
    const char16_t* bad[] = {
        u"",
        u"000A91F7-CEB1-478B-AAC2-0AAA73828F02",    // no braces
        u"{000A91F7-CEB1-478B-AAC2-0AAA73828F02",   // no closing brace
        u"{000A91F7-CEB1-478B-AAC2-0AAA73828F0}",   // short last group
        u"{000A91F7-CEB1-478B-AAC2-0AAA73828F02}x", // trailing text
        u"{000A91F7CEB1-478B-AAC2-0AAA73828F02-}",  // dash misplaced
        u"{000A91G7-CEB1-478B-AAC2-0AAA73828F02}",  // not hexadecimal
        u"{000A91F7-CEB1-478B-AAC2-0AAA7382 F02}",
    };
    for (const char16_t* text : bad) {
        // Set again in each round; a GUID_NULL left by the previous round would otherwise satisfy
        // the check below.
        GUID parsed = kSample;
        EXPECT_EQ(CLSIDFromString(text, &parsed), CO_E_CLASSSTRING);
        EXPECT_EQ(parsed, GUID_NULL) << "a refused text leaves GUID_NULL";
        EXPECT_EQ(IIDFromString(text, &parsed), CO_E_IIDSTRING);
    }
    GUID parsed;
    EXPECT_EQ(CLSIDFromString(nullptr, &parsed), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(u"{000A91F7-CEB1-478B-AAC2-0AAA73828F02}", nullptr), E_INVALIDARG);
}

TEST(GuidText, StringFromCLSIDIsTaskMemory)
{
    const long before = PlatformTaskMemBlockCount();
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"{000A91F7-CEB1-478B-AAC2-0AAA73828F02}");
    // Measured against a baseline, so blocks that were alive before the test do not matter.
    EXPECT_EQ(PlatformTaskMemBlockCount(), before + 1);
    CoTaskMemFree(text);
    EXPECT_EQ(PlatformTaskMemBlockCount(), before);
    EXPECT_EQ(StringFromCLSID(kSample, nullptr), E_INVALIDARG);
}

TEST(GuidText, NewGuidsAreRandomVersionFour)
{
    GUID a, b;
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Data3 >> 12, 4);
    // The top two bits hold the variant and must be 10, so bytes 0x80 to 0xBF pass.
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}
