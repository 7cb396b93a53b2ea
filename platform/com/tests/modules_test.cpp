// The module loader: the device's ".dll" names, the search, load counts,
// DllMain, and the module functions' answers to bad handles and names.
#include "com_fixture.h"

#include <filesystem>
#include <fstream>
#include <platform/kernel.h>
#include <platform/modules.h>
#include <stdlib.h>

namespace {

// Drives the module loader with a real shared object and checks handles, file paths, last-error
// codes and the log that the server's DllMain writes. Tests steer the loader and the server
// through environment variables, which a scope guard puts back. Loads are paired with frees,
// because the load count decides when the server detaches and its handle goes stale. The last test
// stands apart: it passes argument vectors to PlatformRunProgram, and an entry function stores
// what it receives in globals for comparison.
std::u16string ModulePath(HMODULE module)
{
    WCHAR buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
    return std::u16string(buffer, length);
}

// Widens byte by byte without decoding UTF-8, so it suits ASCII paths only.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Keeps the name pointer without copying the text, so the name must outlive the object; the
    // callers pass literals.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // hadOld_ tells a variable that was set but empty from one that was not set.
        if (const char* old = getenv(name)) old_ = old, hadOld_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { hadOld_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

// An unset variable gives an empty string, since a std::string must not be built from null.
std::string LibraryPath()
{
    const char* path = getenv("CORVANE_LIBRARY_PATH");
    return path ? path : "";
}

} // namespace

using ModulesTest = ComTest;

TEST_F(ModulesTest, DllNameFindsSharedObjectOnLibraryPathAndCountsLoads)
{
    HMODULE first = LoadLibraryW(u"TESTSERVER.DLL");
    ASSERT_NE(first, nullptr) << "CORVANE_LIBRARY_PATH=" << LibraryPath();
    // The comparison is exact text, so the expected path is made canonical, with links resolved.
    EXPECT_EQ(ModulePath(first), Wide(std::filesystem::canonical(LibraryPath() + "/testserver.so").string()));
    HMODULE second = LoadLibraryW(u"testserver.dll");
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetModuleHandleW(u"TestServer.dll"), first);
    // Two loads and a handle lookup leave a single 'A': only the load that brings the module in
    // runs the attach.
    EXPECT_EQ(DllMainLog(), "A");

    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(DllMainLog(), "A") << "one load is left";
    EXPECT_TRUE(ServerLoaded());
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(DllMainLog(), "AD");
    EXPECT_FALSE(ServerLoaded());

    // Cleared first, so the code read below cannot be left over from an earlier call.
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(first)) << "a stale handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ModulesTest, LibraryPathFoldersAreSearchedInOrder)
{
    // Read before the variable is replaced; afterwards LibraryPath() would return the changed
    // list.
    const std::string bin = LibraryPath();
    ScopedEnv path("CORVANE_LIBRARY_PATH", folder_ + "::/no/such/folder:" + bin);
    // Both the first and the last folder now hold a testserver.so, so the path of the loaded
    // module shows which one won.
    std::filesystem::copy_file(bin + "/testserver.so", folder_ + "/testserver.so");
    HMODULE module = LoadLibraryW(u"testserver.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ModulePath(module), Wide(std::filesystem::canonical(folder_ + "/testserver.so").string()));
    FreeLibrary(module);
}

TEST_F(ModulesTest, NameWithFolderIsUsedThereOnly)
{
    std::filesystem::copy_file(LibraryPath() + "/testserver.so", folder_ + "/testserver.so");
    const std::u16string expected = Wide(std::filesystem::canonical(folder_ + "/testserver.so").string());
    // Three spellings lead to one file: mixed case with the device extension, the host's own name,
    // and a backslash as separator.
    for (const std::string& name :
         {folder_ + "/TestServer.DLL", folder_ + "/testserver.so", folder_ + "\\testserver.dll"}) {
        HMODULE module = LoadLibraryW(Wide(name).c_str());
        ASSERT_NE(module, nullptr) << name;
        EXPECT_EQ(ModulePath(module), expected) << name;
        FreeLibrary(module);
    }
    SetLastError(0);
    // The bare name would be found on the library path, so null here shows that a folder in the
    // name rules out that search.
    EXPECT_EQ(LoadLibraryW(Wide(folder_ + "/sub/testserver.dll").c_str()), nullptr)
        << "not searched elsewhere";
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModulesTest, LoadFailuresSetTheLastError)
{
    // This file exists but cannot be loaded, which separates ERROR_BAD_EXE_FORMAT from
    // ERROR_MOD_NOT_FOUND.
    std::ofstream(folder_ + "/bogus.so") << "not a shared object";
    // Kept in a variable because the table below stores only a pointer to its characters.
    const std::u16string bogus = Wide(folder_ + "/bogus.dll");
    struct Case {
        const char* what;
        LPCWSTR name;
        DWORD error;
    } cases[] = {
        {"missing module", u"no-such-module.dll", ERROR_MOD_NOT_FOUND},
        {"missing host library", u"libno-such-library.so", ERROR_MOD_NOT_FOUND},
        {"not a module", bogus.c_str(), ERROR_BAD_EXE_FORMAT},
        {"empty name", u"", ERROR_INVALID_PARAMETER},
        {"null name", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST_F(ModulesTest, RefusedAttachFailsTheLoadAndDetaches)
{
    // The server's DllMain reads this variable and returns FALSE on attach.
    ScopedEnv refuse("TESTSERVER_REFUSE_ATTACH", "1");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"testserver.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    // The refused module still gets its detach, so the log stays in matched pairs.
    EXPECT_EQ(DllMainLog(), "AD");
    EXPECT_FALSE(ServerLoaded());
}

TEST_F(ModulesTest, GetProcAddressFindsTheModulesOwnExportsOnly)
{
    HMODULE module = LoadLibraryW(u"testserver.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddressW(module, u"DllGetClassObject"), nullptr);
    // A plain dlsym on a handle also searches the module's dependencies, so the first row needs an
    // extra check in the loader. The ordinal row passes the number 1 in place of a name pointer,
    // which must be recognised before it is read as text.
    struct Case {
        const char* what;
        HMODULE module;
        LPCWSTR name;
        DWORD error;
    } cases[] = {
        {"export of a dependency", module, u"CoCreateInstance", ERROR_PROC_NOT_FOUND},
        {"unknown name", module, u"NoSuchExport", ERROR_PROC_NOT_FOUND},
        {"ordinal", module, reinterpret_cast<LPCWSTR>(1), ERROR_PROC_NOT_FOUND},
        {"null module", nullptr, u"DllGetClassObject", ERROR_INVALID_HANDLE},
        {"invented module", reinterpret_cast<HMODULE>(0x1234), u"DllGetClassObject", ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddressW(c.module, c.name), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // Succeeds while the module is loaded; the same call fails after the free below.
    EXPECT_TRUE(DisableThreadLibraryCalls(module));
    FreeLibrary(module);
    EXPECT_EQ(GetProcAddressW(module, u"DllGetClassObject"), nullptr) << "stale after the last free";
    EXPECT_FALSE(DisableThreadLibraryCalls(module));
}

TEST_F(ModulesTest, ModuleFileNameIsTruncatedInAShortBuffer)
{
    HMODULE module = LoadLibraryW(u"testserver.dll");
    ASSERT_NE(module, nullptr);
    const std::u16string path = ModulePath(module);
    const auto length = static_cast<DWORD>(path.size());
    // The buffer of 5 used below must be too short for the path.
    ASSERT_GT(length, 5u);

    // Eight spare characters keep an overrun inside this string, where the '#' fill reveals it.
    std::u16string buffer(length + 8, u'#');
    // The size includes room for the terminator, the returned length does not.
    EXPECT_EQ(GetModuleFileNameW(module, buffer.data(), length + 1), length) << "exact fit";
    EXPECT_EQ(buffer.substr(0, length + 1), path + u'\0');

    // A size equal to the length lacks only the terminator's place. For a path of 20 characters,
    // size 20 stores 19 characters and a null and returns 20; size 5 stores 4 and a null.
    for (DWORD size : {DWORD{5}, length}) {
        buffer.assign(length + 8, u'#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(module, buffer.data(), size), size);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(buffer.substr(0, size), path.substr(0, size - 1) + u'\0');
        EXPECT_EQ(buffer[size], u'#') << "nothing written past the buffer";
    }
    FreeLibrary(module);
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(module, buffer.data(), length + 1), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ModulesTest, ProgramModuleIsItsOwnInstance)
{
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    // On Linux this link names the running executable, giving an expected path that does not come
    // from the loader.
    EXPECT_EQ(ModulePath(nullptr), Wide(std::filesystem::read_symlink("/proc/self/exe").string()));
    EXPECT_EQ(ModulePath(program), ModulePath(nullptr));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(u"testserver.dll"), nullptr) << "not loaded";
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

namespace {
// Globals, because Entry is passed as a plain function and has no other way to hand its arguments
// back to the test.
HINSTANCE g_entryInstance;
std::u16string g_entryLine;
int g_entryShow;

// Copies the line's text, so the checks made after the run do not depend on the argument's
// lifetime. The result is 42 only for a null previous instance, so the test on the result covers
// that argument too.
int Entry(HINSTANCE instance, HINSTANCE previous, LPWSTR line, int show)
{
    g_entryInstance = instance;
    g_entryLine = line;
    g_entryShow = show;
    return previous ? -1 : 42;
}
} // namespace

TEST(PlatformRunProgram, JoinsTheArgumentsIntoTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        std::u16string line;
    } cases[] = {
        {{"corvane"}, u""},
        {{"corvane", "monitor.dll", "clip.mp4"}, u"monitor.dll clip.mp4"},
        {{"corvane", "/media/my clip.mp4"}, u"\"/media/my clip.mp4\""},
        {{"corvane", ""}, u"\"\""},
        {{"corvane", "say \"hi\""}, u"\"say \\\"hi\\\"\""},
        {{"corvane", "a\\b c\\"}, u"\"a\\b c\\\\\""},
        {{"corvane", "caf\xC3\xA9"}, u"caf\u00E9"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const std::string& arg : c.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // The vector ends with a null pointer that the count leaves out, as main's does.
        argv.push_back(nullptr);
        EXPECT_EQ(PlatformRunProgram(static_cast<int>(c.args.size()), argv.data(), Entry), 42);
        EXPECT_EQ(g_entryLine, c.line);
        EXPECT_EQ(g_entryInstance, GetModuleHandleW(nullptr));
        EXPECT_EQ(g_entryShow, 1);
    }
}
