// MultiByteToWideChar and WideCharToMultiByte: UTF-8 is the narrow code page.
#include "kernel_test_support.h"

#include <string>

namespace {

// Asks for the size first, then converts into a buffer of exactly that size. The byte count is
// passed explicitly, so the result carries no terminator, and both calls must agree on the length.
std::u16string Widen(const std::string& bytes, DWORD flags = 0)
{
    int needed = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(size_t(needed), u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, bytes.data(), int(bytes.size()), out.data(), needed),
              needed);
    return out;
}

TEST(CodePages, TerminatedRoundTripWithSizeQueries)
{
    // Holds UTF-8 sequences of one, two, three and four bytes: 15 bytes in all. In UTF-16 that is
    // 10 units, because the last character needs a surrogate pair.
    const char* text = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"; // "héllo € 😀"
    const std::u16string expected = u"h\u00E9llo \u20AC \U0001F600";
    // CP_ACP must behave just like CP_UTF8 here, in both directions.
    for (UINT page : {UINT(CP_UTF8), UINT(CP_ACP)}) {
        // A length of -1 means the input is terminated, and the terminator is then converted and
        // counted too: 11 units here, and 16 bytes on the way back.
        int units = MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
        EXPECT_EQ(units, int(expected.size()) + 1); // the terminator counts
        WCHAR wide[32];
        EXPECT_EQ(MultiByteToWideChar(page, 0, text, -1, wide, 32), units);
        EXPECT_EQ(std::u16string(wide), expected);

        int bytes = WideCharToMultiByte(page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        EXPECT_EQ(bytes, int(strlen(text)) + 1);
        char narrow[32];
        EXPECT_EQ(WideCharToMultiByte(page, 0, wide, -1, narrow, 32, nullptr, nullptr), bytes);
        EXPECT_STREQ(narrow, text);
    }
    WCHAR small[3];
    // Three units cannot hold the 11 needed, so the call returns 0 instead of a shortened result.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // The euro sign takes three bytes and the terminator a fourth, so this buffer is one byte
    // short.
    char tiny[3];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, tiny, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePages, IllFormedUtf8BecomesOneReplacementPerMaximalPart)
{
    const std::u16string R(1, u'\uFFFD');
    // A prefix that could still have become a valid sequence counts as one part, so E2 82 gives
    // one replacement. Where the second byte is already impossible, as in C0 AF or ED A0 80, each
    // byte is replaced on its own. The last input is split into two literals because \x98A would
    // be read as a single escape.
    struct {
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"a\x80z", u"a" + R + u"z"}, // stray continuation
        {"\xE2\x82", R},             // cut short
        {"\xE2\x82z", R + u"z"},
        {"\xC0\xAF", R + R},                 // overlong
        {"\xED\xA0\x80", R + R + R},         // an encoded surrogate
        {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
        {"\xF0\x9F\x98"
         "A",
         R + u"A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Widen(c.bytes), c.expected);

    // With the strict flag even a size query fails on a bad byte; without it the same input would
    // convert with a replacement.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, LoneSurrogatesOnTheWayOut)
{
    // 0xD800 is the first half of a pair, and u'b' cannot complete it.
    const WCHAR lone[] = {u'a', 0xD800, u'b', 0};
    char out[16];
    // One byte for a, three for U+FFFD, one for b and one for the terminator make 6.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, out, 16, nullptr, nullptr), 6);
    EXPECT_STREQ(out, "a\xEF\xBF\xBD"
                      "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, out, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));

    BOOL used = FALSE;
    // The ANSI page accepts a default character, so the lone surrogate becomes a single "?" and
    // the total is 4 with the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, out, 16, "?", &used), 4);
    EXPECT_STREQ(out, "a?b");
    EXPECT_TRUE(used);
    // used is still TRUE from the call before, so this also shows that a clean conversion sets it
    // back to FALSE.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ok", -1, out, 16, "?", &used), 3);
    EXPECT_FALSE(used);
}

TEST(CodePages, RefusedArguments)
{
    WCHAR wide[8];
    char narrow[8];
    BOOL used;
    // The lambdas capture nothing and so convert to plain function pointers, which lets each row
    // carry its own call next to the error it must give.
    struct {
        const char* name;
        int (*call)(WCHAR*, char*, BOOL*);
        DWORD error;
    } cases[] = {
        {"empty input", [](WCHAR* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, "x", 0, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"null input",
         [](WCHAR* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"flag UTF-8 refuses",
         [](WCHAR* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "x", -1, w, 8); },
         ERROR_INVALID_FLAGS},
        {"other code page",
         [](WCHAR* w, char*, BOOL*) { return MultiByteToWideChar(1252, 0, "x", -1, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"default-char flag with UTF-8",
         [](WCHAR*, char* n, BOOL* u) { return WideCharToMultiByte(CP_UTF8, 0, u"x", -1, n, 8, nullptr, u); },
         ERROR_INVALID_PARAMETER},
        {"flag UTF-8 refuses on the way out",
         [](WCHAR*, char* n, BOOL*) {
             return WideCharToMultiByte(CP_UTF8, WC_COMPOSITECHECK, u"x", -1, n, 8, nullptr, nullptr);
         },
         ERROR_INVALID_FLAGS},
        {"empty wide input",
         [](WCHAR*, char* n, BOOL*) {
             return WideCharToMultiByte(CP_UTF8, 0, u"x", 0, n, 8, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so an error left by the previous one cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(c.call(wide, narrow, &used), 0) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // The flag refused for CP_UTF8 in the table is accepted here; the result counts "x" and the
    // terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "x", -1, wide, 8), 2); // the ANSI page takes it
}

} // namespace
