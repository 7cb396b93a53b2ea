// Keys: names without ASCII case, paths, enumeration, subtree deletion, handles.
#include <algorithm>
#include "temp_hive.h"

#include <gtest/gtest.h>
#include <string>

using namespace registry_test;

namespace {

class RegistryKeys : public TempHive {};

TEST_F(RegistryKeys, NamesMatchWithoutAsciiCaseAndKeepTheirCase)
{
    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{ABC}\\InprocServer32", 0, nullptr, 0, 0, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);

    // The same path in other case: each component has to match by its folded form, or a second
    // tree would be made.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"clsid\\{abc}\\INPROCSERVER32", 0, nullptr, 0, 0, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"Clsid\\{Abc}\\InProcServer32"));
    // The device image may have seeded other keys; "clsid" must not be a second one.
    auto roots = SubKeys(HKEY_CLASSES_ROOT);
    // std::count compares exactly, so this checks the stored spelling as well as the number.
    EXPECT_EQ(std::count(roots.begin(), roots.end(), std::u16string(u"CLSID")), 1);
    EXPECT_EQ(std::count(roots.begin(), roots.end(), std::u16string(u"clsid")), 0);

    // Only ASCII letters fold: U+00C4 and U+00E4 are two keys.
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, u"\u00C4"));
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, u"\u00E4"));
    // An exact count, so the test relies on this root having no subkeys at the start.
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER).size(), 2u);
}

TEST_F(RegistryKeys, RootsAreSeparateTrees)
{
    RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Corvane"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Corvane"));
    // Resolve maps the four predefined handles to keys 1 to 4, and a lookup starts at that key;
    // the same name elsewhere is another key.
    for (HKEY other : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_USERS})
        EXPECT_FALSE(KeyExists(other, u"Software"));
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software")); // a root stays open
}

TEST_F(RegistryKeys, OpenReportsMissingKeysAndBadPaths)
{
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, u"a\\b"));
    // Not null at the start, so the null below must come from the call.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"a\\c", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"a\\b", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"a\\b\\")); // a trailing backslash is allowed

    std::u16string tooLong(256, u'x');
    // In order: an empty first component, an empty middle one, one still empty after the trailing
    // backslash is dropped, and a component that is too long.
    for (const char16_t* bad : {u"\\a", u"a\\\\b", u"a\\\\", tooLong.c_str()}) {
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, bad, 0, 0, &key), ERROR_INVALID_PARAMETER) << Narrow(bad);
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, bad, 0, nullptr, 0, 0, nullptr, &key, nullptr),
                  ERROR_INVALID_PARAMETER)
            << Narrow(bad);
    }
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), std::vector<std::u16string>{u"a"});
}

TEST_F(RegistryKeys, EmptySubkeyOpensTheKeyItself)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"k");
    ASSERT_EQ(SetString(key, u"v", u"1"), ERROR_SUCCESS);
    HKEY same = nullptr, created = nullptr;
    // The empty string here and the null pointer below both give a KeyPath without components.
    ASSERT_EQ(RegOpenKeyExW(key, u"", 0, 0, &same), ERROR_SUCCESS);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(key, nullptr, 0, nullptr, 0, 0, nullptr, &created, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Two opens of one key give two handles, which are closed one by one.
    EXPECT_NE(same, key);
    RegCloseKey(key); // the other handles stay open
    EXPECT_EQ(GetString(same, u"v"), u"1");
    EXPECT_EQ(GetString(created, u"v"), u"1");
    RegCloseKey(same);
    RegCloseKey(created);
}

TEST_F(RegistryKeys, EnumerationListsSubkeysInAStableOrderThenEnds)
{
    HKEY parent = CreateKey(HKEY_CURRENT_USER, u"p");
    // Made out of order and in mixed case, so that neither creation order nor plain code unit
    // order, which puts Gamma before beta, gives the expected list.
    for (const char16_t* name : {u"zeta", u"Alpha", u"beta"})
        RegCloseKey(CreateKey(parent, name));
    HKEY withClass = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(parent, u"Gamma", 0, const_cast<LPWSTR>(u"Kind"), 0, 0, nullptr, &withClass, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(withClass);

    std::vector<std::u16string> order{u"Alpha", u"beta", u"Gamma", u"zeta"};
    EXPECT_EQ(SubKeys(parent), order);
    EXPECT_EQ(SubKeys(parent), order);

    char16_t name[8], cls[8];
    DWORD length = 8, classLength = 8;
    // The lengths go in as room with the terminator, 8, and come back as characters without it: 5
    // for Gamma, 4 for Kind.
    ASSERT_EQ(RegEnumKeyExW(parent, 2, name, &length, nullptr, cls, &classLength, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"Gamma");
    EXPECT_EQ(std::u16string(cls, classLength), u"Kind");

    length = 5; // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 6;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 5u);
    // Indexes 0 to 3 hold the four subkeys, so 4 is the first one past the end.
    length = 8;
    EXPECT_EQ(RegEnumKeyExW(parent, 4, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyExW(parent, 0, nullptr, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(parent);
}

TEST_F(RegistryKeys, QueryInfoCountsSubkeysAndValues)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"info");
    RegCloseKey(CreateKey(key, u"short"));
    RegCloseKey(CreateKey(key, u"muchlonger"));
    ASSERT_EQ(SetString(key, u"name", u"twelve chars"), ERROR_SUCCESS); // 26 bytes
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"a longer name", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
              ERROR_SUCCESS);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                               &maxValueName, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    // Name lengths count characters without a terminator: muchlonger has 10, a longer name 13.
    EXPECT_EQ(maxSubKey, 10u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxValueName, 13u);
    // In bytes and with the stored terminator: (12 + 1) * 2 = 26. The longest data and the longest
    // name belong to different values.
    EXPECT_EQ(maxValue, 26u);
    RegCloseKey(key);
}

// The class-key removal of the filter libraries: enumerate subkey 0 and
// delete it until none is left, then the key itself.
void DeleteKeyTreeAsTheLibrariesDo(HKEY parent, const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, name, 0, MAXIMUM_ALLOWED, &key) != ERROR_SUCCESS) return;
    // Room for the longest component, 255 characters, and its terminator.
    char16_t child[260];
    DWORD length = 260;
    // Index 0 each time: deleting a subkey moves the rest down by one, and a rising index would
    // skip some.
    while (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        DeleteKeyTreeAsTheLibrariesDo(key, child);
        // The call left the length of the last name here. After a the room would be 1, and a
        // longer name would fail and end the loop early.
        length = 260;
    }
    RegCloseKey(key);
    // Its subkeys are gone by now, so this removes a single key.
    RegDeleteKeyW(parent, name);
}

TEST_F(RegistryKeys, DeleteRemovesTheWholeSubtree)
{
    // The keys tree and tree\a come into being as steps on the way and hold no values of their
    // own.
    for (const char16_t* path : {u"tree\\a\\b\\c", u"tree\\a\\d", u"tree\\e", u"keep"}) {
        HKEY key = CreateKey(HKEY_CURRENT_USER, path);
        ASSERT_EQ(SetString(key, u"v", path), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Other case than it was made with: deletion finds keys by the folded name too.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"TREE"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"tree"));
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), std::vector<std::u16string>{u"keep"});

    // Values of the deleted keys went with them: a new key of the same name is empty.
    HKEY again = CreateKey(HKEY_CURRENT_USER, u"tree\\a\\b\\c");
    DWORD values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(again, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
    RegCloseKey(again);

    // This runs on the path made again just above, a chain of four keys.
    DeleteKeyTreeAsTheLibrariesDo(HKEY_CURRENT_USER, u"tree");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"tree"));
    // A missing key and a path without components are told apart: the second would mean the root
    // itself.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"tree"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKeys, ClosedAndMadeUpHandlesAreRejected)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"h");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    HKEY reused = CreateKey(HKEY_CURRENT_USER, u"other"); // may take the closed handle's slot

    char16_t name[16];
    DWORD length = 16, size = 4, dword = 0;
    HKEY out = nullptr;
    // A closed handle, null, two made-up values and 0x80000004, one past the last predefined root
    // 0x80000003.
    for (HKEY bad : {key, static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(0x1234),
                     reinterpret_cast<HKEY>(-1), reinterpret_cast<HKEY>(0x80000004)}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(bad));
        // The other arguments are valid in every call, because parameter checks come before the
        // handle is looked up.
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegOpenKeyExW(bad, u"x", 0, 0, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCreateKeyExW(bad, u"x", 0, nullptr, 0, 0, nullptr, &out, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExW(bad, u"v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueExW(bad, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValueW(bad, u"v"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyW(bad, u"x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExW(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumValueW(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryInfoKeyW(bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegFlushKey(bad), ERROR_INVALID_HANDLE);
    }
    // If reused took over the slot, the closing attempts with the old handle must not have hit it.
    EXPECT_EQ(SetString(reused, u"still", u"works"), ERROR_SUCCESS);
    RegCloseKey(reused);
}

TEST_F(RegistryKeys, AKeyDeletedUnderAnOpenHandleReportsKeyDeleted)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"doomed\\inner");
    ASSERT_EQ(SetString(key, u"v", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"doomed"), ERROR_SUCCESS);

    DWORD size = 0;
    char16_t name[16];
    DWORD length = 16;
    HKEY out = nullptr;
    // The handle is still in the table and resolves to its key id; the error comes from the hive,
    // where that key is gone.
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(SetString(key, u"v", u"y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValueW(key, u"v"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyExW(key, u"x", 0, 0, &out), ERROR_KEY_DELETED);
    // Without a path there is no child lookup; Walk's Exists check gives the error.
    EXPECT_EQ(RegOpenKeyExW(key, nullptr, 0, 0, &out), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyExW(key, u"x", 0, nullptr, 0, 0, nullptr, &out, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);

    // A key made again under the same name is a new key: the old handle does not see it.
    HKEY again = CreateKey(HKEY_CURRENT_USER, u"doomed\\inner");
    EXPECT_EQ(SetString(again, u"v", u"z"), ERROR_SUCCESS);
    // This holds as long as the new key does not get the deleted key's id, since the handle stands
    // for the id and not the path.
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // Closing asks the handle table alone, so it works although the key is gone.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    RegCloseKey(again);
}

TEST_F(RegistryKeys, HandlesGoStaleWhenTheHiveIsClosed)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"s");
    ASSERT_EQ(SetString(key, u"v", u"kept"), ERROR_SUCCESS);
    Reopen();
    // Closing the registry clears the handle table, so the handle is unknown, where a deleted key
    // would give ERROR_KEY_DELETED.
    EXPECT_EQ(SetString(key, u"v", u"lost"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"s", 0, 0, &again), ERROR_SUCCESS);
    // The data outlives the connection, and the write through the stale handle did not reach it.
    EXPECT_EQ(GetString(again, u"v"), u"kept");
    RegCloseKey(again);
}

} // namespace
