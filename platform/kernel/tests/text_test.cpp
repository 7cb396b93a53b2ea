// wsprintfW conversions and the wide-string helpers.
#include "kernel_test_support.h"

#include <string>

namespace {

// Formats into a buffer of 1024 units, the most wsprintfW writes with its terminator, and checks
// for every case that the returned length leaves the terminator out.
template <class... Args> std::u16string Format(const WCHAR* format, Args... args)
{
    WCHAR out[1024];
    int length = wsprintfW(out, format, args...);
    EXPECT_EQ(length, lstrlenW(out));
    return out;
}

TEST(Wsprintf, Conversions)
{
    const WCHAR* wide = u"wide";
    const char* narrow = "n\xC3\xA9"; // "né" in UTF-8
    const LONG minus_one = -1;
    const DWORD all_ones = 0xFFFFFFFFu;
    // Some rows need their arithmetic. %hd keeps the low 16 bits: 70000 - 65536 = 4464. %#x adds
    // no prefix to zero, and %.0d prints nothing for zero. An unknown conversion such as %q yields
    // its letter, and a lone % at the end yields nothing.
    struct {
        std::u16string got, expected;
    } cases[] = {
        {Format(u"%d|%i", -42, 7), u"-42|7"},
        {Format(u"[%5d][%-5d][%05d]", 42, 42, -42), u"[   42][42   ][-0042]"},
        {Format(u"%u", 0xFFFFFFFFu), u"4294967295"},
        {Format(u"%x %X %#x %#X %#x", 0xBEEFu, 0xBEEFu, 255u, 255u, 0u), u"beef BEEF 0xff 0XFF 0"},
        {Format(u"%08lX", 0x1C2A40u), u"001C2A40"},
        {Format(u"%ld %lu %lx", minus_one, all_ones, all_ones), u"-1 4294967295 ffffffff"}, // l is 32 bits
        {Format(u"%hd %hu", 70000, 70000), u"4464 4464"},
        {Format(u"%I64d %I64u %I64x", INT64_C(-5000000000), UINT64_C(10000000000), UINT64_C(0x1234567890)),
         u"-5000000000 10000000000 1234567890"},
        {Format(u"%.3d|%.0d|", 7, 0), u"007||"},
        {Format(u"%c%c%C%hc%lc", u'a', 0xE9, 'b', 'c', u'd'), u"a\u00E9bcd"},
        {Format(u"%s|%ls|%S|%hs", wide, wide, narrow, narrow), u"wide|wide|n\u00E9|n\u00E9"},
        {Format(u"[%6s][%-6s][%.2s]", wide, wide, wide), u"[  wide][wide  ][wi]"},
        {Format(u"%s %S", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)),
         u"(null) (null)"},
        {Format(u"100%% %q %"), u"100% q "},
        {Format(u"%d: %s\r\n", 15320, u"Run"), u"15320: Run\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);

    WCHAR out[32];
    wsprintfW(out, u"%p", reinterpret_cast<void*>(uintptr_t(0xABC)));
    // A pointer is printed at full width, two digits a byte, in upper case. With 8-byte pointers
    // that is 16 - 3 = 13 zeros before ABC.
    EXPECT_EQ(std::u16string(out), std::u16string(sizeof(void*) * 2 - 3, u'0') + u"ABC");
}

TEST(Wsprintf, OutputStopsAt1023CharactersAndATerminator)
{
    std::u16string long_text(2000, u'x');
    // Longer than the limit and filled with '#', so that index 1024 shows whether anything was
    // written past the terminator at 1023.
    std::u16string buffer(1100, u'#');
    EXPECT_EQ(wsprintfW(buffer.data(), u"%s", long_text.c_str()), 1023);
    EXPECT_EQ(buffer[1022], u'x');
    EXPECT_EQ(buffer[1023], u'\0');
    EXPECT_EQ(buffer[1024], u'#');
    EXPECT_EQ(wsprintfW(nullptr, u"%d", 1), 0);
}

TEST(WideStrings, Comparisons)
{
    struct {
        const WCHAR *a, *b;
        // The expected results of lstrcmpW and lstrcmpiW. They are compared exactly, so the
        // functions must return -1, 0 or 1 and not just a value of the right sign.
        int ordered, without_case;
    } cases[] = {
        {u"abc", u"abc", 0, 0},
        {u"abc", u"ABC", -1, 0}, // lower case first
        {u"ABC", u"abc", 1, 0},
        {u"apple", u"Banana", -1, -1}, // letters before case
        {u"abc", u"abd", -1, -1},
        {u"ab", u"abc", -1, -1},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 1, 0}, // Latin-1 folds too
        {nullptr, u"", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lstrcmpW(c.a, c.b), c.ordered);
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.without_case);
        // Swapping the arguments must flip the sign, so each row covers both directions.
        EXPECT_EQ(lstrcmpW(c.b, c.a), -c.ordered);
    }
}

TEST(WideStrings, LengthCopyAndConcatenation)
{
    EXPECT_EQ(lstrlenW(u"four"), 4);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    WCHAR buffer[16] = u"zzzzzzzzzzzzzzz";
    // The limit of 4 includes the terminator: three letters go to 0 to 2, the terminator to 3, and
    // index 4 keeps its 'z'.
    EXPECT_EQ(lstrcpynW(buffer, u"abcdef", 4), buffer);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(buffer[4], u'z');
    lstrcpyW(buffer, u"ab");
    lstrcatW(buffer, u"cd");
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);
}

} // namespace
