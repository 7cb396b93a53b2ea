// Values: typed round trips, the size protocol, default values, enumeration,
// deletion, refused data, and the shell's RegistryGetString.
#include "temp_hive.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace registry_test;

namespace {

// Keeps one open key for the tests. SetUp opens it after the base class has chosen the hive, and
// TearDown closes it before the base class closes the hive and removes the folder.
class RegistryValues : public TempHive {
protected:
    void SetUp() override
    {
        TempHive::SetUp();
        key_ = CreateKey(HKEY_CURRENT_USER, u"Software\\Test");
    }
    void TearDown() override
    {
        RegCloseKey(key_);
        TempHive::TearDown();
    }
    HKEY key_ = nullptr;
};

std::vector<BYTE> Bytes(const void* data, size_t size)
{
    auto* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

// Copies just the characters of the view, so a case has a terminator only if its text includes
// one.
std::vector<BYTE> Wide(std::u16string_view text) // with no terminator added
{
    return Bytes(text.data(), text.size() * sizeof(char16_t));
}

// One value to store and read back; what names the case in failure messages.
struct TypedCase {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
};

TEST_F(RegistryValues, EveryTypeRoundTripsItsExactBytes)
{
    DWORD dword = 0xDEADBEEF;
    // The explicit lengths take in zeros that a plain literal would drop: the path has 18
    // characters and 19 includes its terminator, while "one", "two" and their zeros make 9. The
    // non-ASCII text is 4 units: one letter, a surrogate pair and the terminator.
    std::vector<TypedCase> cases = {
        {"sz with terminator", REG_SZ, Wide(std::u16string(u"C:\\lib\\monitor.dll", 19))},
        {"sz without terminator", REG_SZ, Wide(u"Both")},
        {"empty sz", REG_SZ, Wide(std::u16string(1, u'\0'))},
        {"expand sz", REG_EXPAND_SZ, Wide(std::u16string(u"%HOME%\\x", 9))},
        {"multi sz", REG_MULTI_SZ, Wide(std::u16string(u"one\0two\0\0", 9))},
        {"non-ascii sz", REG_SZ, Wide(std::u16string(u"\u00C4\U0001F600", 4))},
        {"dword", REG_DWORD, Bytes(&dword, 4)},
        {"binary with zeros", REG_BINARY, {0, 1, 0, 255, 0}},
        {"empty binary", REG_BINARY, {}},
        {"none", REG_NONE, {7}},
        {"unlisted type", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Names run from "va" to "vk", one for each of the 11 cases.
        std::u16string name = u"v" + std::u16string(1, char16_t(u'a' + i));
        ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, cases[i].type, cases[i].data.data(),
                                 DWORD(cases[i].data.size())),
                  ERROR_SUCCESS)
            << cases[i].what;
    }
    // The first pass reads through the connection that wrote the values, the second after the hive
    // was closed and opened again, so it has to find them in the file.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(std::string(cases[i].what) + (pass ? " after reopening" : ""));
            // Asks for "VA" where "va" was stored, so the lookup must ignore case as well.
            std::u16string name = u"V" + std::u16string(1, char16_t(u'A' + i));
            BYTE buffer[64];
            std::memset(buffer, 0xCC, sizeof(buffer));
            // 99 is the type of no case, so a type left unset would be noticed.
            DWORD type = 99, size = sizeof(buffer);
            ASSERT_EQ(RegQueryValueExW(key_, name.c_str(), nullptr, &type, buffer, &size), ERROR_SUCCESS);
            EXPECT_EQ(type, cases[i].type);
            EXPECT_EQ(Bytes(buffer, size), cases[i].data);
            // The largest value is 38 bytes, so this index stays inside the 64-byte buffer.
            EXPECT_EQ(buffer[size], 0xCC); // nothing written past the value
        }
        // A handle belongs to the open hive, so it is closed first and opened anew afterwards.
        // This also leaves key_ valid for TearDown after the last pass.
        RegCloseKey(key_);
        Reopen();
        key_ = CreateKey(HKEY_CURRENT_USER, u"Software\\Test");
    }
}

TEST_F(RegistryValues, SizeProtocolAsksThenFills)
{
    const BYTE data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(RegSetValueExW(key_, u"blob", 0, REG_BINARY, data, 10), ERROR_SUCCESS);

    // With no buffer the incoming size does not matter: 0 goes in, and the call succeeds and gives
    // back 10.
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key_, u"blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, DWORD(REG_BINARY));

    BYTE buffer[10] = {};
    // One byte short. The call reports the 10 bytes needed and must not fill in the first 9.
    size = 9;
    EXPECT_EQ(RegQueryValueExW(key_, u"blob", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(buffer[0], 0) << "a short buffer is left alone";

    size = 10;
    EXPECT_EQ(RegQueryValueExW(key_, u"blob", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(buffer, 10), Bytes(data, 10));

    // With neither buffer nor size, the call only tells whether the value exists. A buffer without
    // a size is refused, since its room is unknown.
    EXPECT_EQ(RegQueryValueExW(key_, u"blob", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key_, u"blob", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
    // The reserved pointer itself must be null; pointing it at a zero is refused too.
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key_, u"blob", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key_, u"missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryValues, NullAndEmptyNamesAreTheDefaultValue)
{
    // A new key has no default value until one is set, so the first query finds nothing.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // Writes through one spelling and reads through the other, in both directions, to show that
    // null and "" reach the same value.
    ASSERT_EQ(SetString(key_, nullptr, u"Tarn Monitor"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key_, u""), u"Tarn Monitor");
    ASSERT_EQ(SetString(key_, u"", u"Renamed"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key_, nullptr), u"Renamed");
    ASSERT_EQ(RegDeleteValueW(key_, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key_, u"", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryValues, ValueNamesMatchWithoutCaseAndOverwriteKeepsTheFirstName)
{
    ASSERT_EQ(SetString(key_, u"ThreadingModel", u"Apartment"), ERROR_SUCCESS);
    DWORD one = 1;
    // Replaces type and data, from a string to a DWORD, under a name that differs only in case.
    ASSERT_EQ(RegSetValueExW(key_, u"THREADINGMODEL", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
              ERROR_SUCCESS);

    char16_t name[32];
    DWORD length = 32, type = 0, data = 0, size = 4;
    ASSERT_EQ(RegEnumValueW(key_, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size),
              ERROR_SUCCESS);
    // The first spelling stays, though the second write used capitals.
    EXPECT_EQ(std::u16string(name, length), u"ThreadingModel");
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(data, 1u);
    // length is both input and output: the call above left 14 in it, the length of the name. Index
    // 1 then has to be past the end, which shows that the overwrite added no second value.
    length = 32;
    EXPECT_EQ(RegEnumValueW(key_, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryValues, EnumerationGivesNamesAndDataThenEnds)
{
    // Stored as b, a, default but expected back as default, a, b: enumeration goes by name, not by
    // order of writing.
    ASSERT_EQ(SetString(key_, u"b", u"second"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key_, u"a", u"first"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key_, nullptr, u"default"), ERROR_SUCCESS);

    std::vector<std::u16string> names, texts;
    for (DWORD i = 0;; ++i) {
        char16_t name[8], text[16];
        // Both sizes are overwritten by the call, so they are set to the full room again on each
        // turn.
        DWORD length = 8, size = sizeof(text), type = 0;
        LONG e = RegEnumValueW(key_, i, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        if (e == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(e, ERROR_SUCCESS);
        names.emplace_back(name, length);
        // Turns bytes into characters and drops the stored terminator: "first" takes 12 bytes, and
        // 12 / 2 - 1 is 5.
        texts.emplace_back(text, size / 2 - 1);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"a", u"b"}));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"default", u"first", u"second"}));

    char16_t name[2], text[4];
    // The name "b" and its terminator just fit in 2, so only the data is short: "second" needs 7
    // characters, 14 bytes, and text has 8.
    DWORD length = 2, size = sizeof(text);
    EXPECT_EQ(RegEnumValueW(key_, 2, name, &length, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u) << "the size needed comes back with a short data buffer";
    length = 1; // no room for the terminator of "a"
    EXPECT_EQ(RegEnumValueW(key_, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST_F(RegistryValues, DeleteValueRemovesOnlyThatValue)
{
    ASSERT_EQ(SetString(key_, u"gone", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key_, u"kept", u"y"), ERROR_SUCCESS);
    // Deletes by another spelling of the name. The second delete then finds nothing, while the
    // neighbour keeps its text.
    EXPECT_EQ(RegDeleteValueW(key_, u"GONE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key_, u"gone"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetString(key_, u"kept"), u"y");
}

TEST_F(RegistryValues, DataThatItsTypeWouldMisreadIsRefused)
{
    const BYTE three[3] = {1, 2, 3};
    // Each case breaks one rule: a DWORD is exactly 4 bytes, string data is a whole number of
    // 2-byte characters, a size above 0 needs data, and reserved is 0. The last case has valid
    // data, so only reserved can be the cause.
    struct Case {
        const char* what;
        DWORD type;
        const BYTE* data;
        DWORD size;
        DWORD reserved;
    } cases[] = {
        {"dword of 3 bytes", REG_DWORD, three, 3, 0},
        {"dword of 0 bytes", REG_DWORD, three, 0, 0},
        {"string of half a character", REG_SZ, three, 3, 0},
        {"multi string of odd size", REG_MULTI_SZ, three, 1, 0},
        {"size without data", REG_BINARY, nullptr, 3, 0},
        {"reserved not zero", REG_BINARY, three, 3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegSetValueExW(key_, u"bad", c.reserved, c.type, c.data, c.size), ERROR_INVALID_PARAMETER)
            << c.what;
    }
    // The cases share one name, so a single query shows that none of them stored anything.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key_, u"bad", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // One character more than the 16383 that the Windows registry allows in a value name.
    std::u16string longName(16384, u'n');
    EXPECT_EQ(SetString(key_, longName.c_str(), u"x"), ERROR_INVALID_PARAMETER);
}

// What the viewer's Filter Info dialog does for the library line.
TEST_F(RegistryValues, RegistryGetStringReadsTheRegisteredLibraryPath)
{
    HKEY clsid = nullptr;
    // The class parameter is a pointer to non-const text, hence the cast on the literal.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{000A91F7-CEB1-478B-AAC2-0AAA73828F02}", 0,
                              const_cast<LPWSTR>(u""), REG_OPTION_NON_VOLATILE, 0, nullptr, &clsid, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(clsid, u"", u"Tarn Monitor"), ERROR_SUCCESS);
    // The path is relative to the open clsid key, not to a root.
    HKEY server = CreateKey(clsid, u"InprocServer32");
    ASSERT_EQ(SetString(server, u"", u"/opt/corvane/monitor.so"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(server, u"ThreadingModel", u"Both"), ERROR_SUCCESS);
    RegCloseKey(server);
    RegCloseKey(clsid);

    HKEY key = nullptr;
    // Spelled InProcServer32 here but InprocServer32 when created: key names match without regard
    // to case, also below the root.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT,
                            u"CLSID\\{000A91F7-CEB1-478B-AAC2-0AAA73828F02}\\InProcServer32", 0, 0, &key),
              ERROR_SUCCESS);
    char16_t path[260];
    // An empty subkey means the key itself, and an empty value name its default value.
    EXPECT_EQ(RegistryGetString(key, u"", u"", path, 260), S_OK);
    EXPECT_EQ(std::u16string(path), u"/opt/corvane/monitor.so");
    // Here the subkey leads down from the root, and a null value name also means the default
    // value.
    EXPECT_EQ(RegistryGetString(HKEY_CLASSES_ROOT, u"CLSID\\{000A91F7-CEB1-478B-AAC2-0AAA73828F02}", nullptr,
                                path, 260),
              S_OK);
    EXPECT_EQ(std::u16string(path), u"Tarn Monitor");
    RegCloseKey(key);
}

TEST_F(RegistryValues, RegistryGetStringFailuresLeaveAnEmptyString)
{
    DWORD dword = 5;
    ASSERT_EQ(RegSetValueExW(key_, u"number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(key_, u"long", u"0123456789"), ERROR_SUCCESS);
    // The string reader has to add the missing terminator itself, which the cases with room for 5
    // and 4 characters below check.
    std::vector<BYTE> bare = Wide(u"bare"); // stored without a terminator
    ASSERT_EQ(RegSetValueExW(key_, u"bare", 0, REG_SZ, bare.data(), DWORD(bare.size())), ERROR_SUCCESS);

    // room counts characters, terminator included: "bare" fits in 5 but not in 4, and the ten
    // digits of "long" fit in 11 but not in 10. A value that is not a string gives E_INVALIDARG,
    // and a missing value or key the wrapped file-not-found error.
    struct Case {
        const char16_t* subkey;
        const char16_t* value;
        UINT room;
        HRESULT result;
        const char16_t* text;
    } cases[] = {
        {nullptr, u"bare", 5, S_OK, u"bare"},
        {nullptr, u"bare", 4, HRESULT_FROM_WIN32(ERROR_MORE_DATA), u""},
        {nullptr, u"long", 11, S_OK, u"0123456789"},
        {nullptr, u"long", 10, HRESULT_FROM_WIN32(ERROR_MORE_DATA), u""},
        {nullptr, u"number", 16, E_INVALIDARG, u""},
        {nullptr, u"missing", 16, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u""},
        {u"no\\such\\key", u"", 16, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.value) + " in " + std::to_string(c.room));
        char16_t buffer[16];
        // Filled with '#', so an empty result can only come from the call writing a terminator, on
        // failure too.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(RegistryGetString(key_, c.subkey, c.value, buffer, c.room), c.result);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    char16_t one[1];
    // With no buffer or no room there is nowhere to put even the terminator, so both are refused
    // as bad arguments.
    EXPECT_EQ(RegistryGetString(key_, nullptr, u"long", nullptr, 16), E_INVALIDARG);
    EXPECT_EQ(RegistryGetString(key_, nullptr, u"long", one, 0), E_INVALIDARG);
}

} // namespace
