// Self-registration of a framework-built module (fwtestfilters.so) in a
// fresh registry hive: class keys, mapper data, repeat registration,
// unregistration, a module path too long to register, and the exports.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <framework/com_ref.h>
#include <framework/registration.h>
#include <platform/kernel.h>
#include <platform/modules.h>
#include <platform/registry.h>

#include "module/test_module.h"
#include "test_types.h"

namespace framework::testing {
namespace {

namespace fs = std::filesystem;
using ServerFunction = HRESULT (*)();

// Each byte becomes one UTF-16 unit, which is exact for ASCII paths.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// StringFromGUID2 writes the braces too, so the result is the key below HKCR where COM looks the
// class up.
std::u16string ClassKey(REFCLSID clsid)
{
    WCHAR text[CHARS_IN_GUID];
    StringFromGUID2(clsid, text, CHARS_IN_GUID);
    return u"CLSID\\" + std::u16string(text);
}

// The default or named string value of HKCR\path, or "<none>".
std::u16string ReadString(const std::u16string& path, const WCHAR* value = u"")
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<none>";
    WCHAR data[1024] = {};
    // The size counts bytes, 2048 for 1024 two-byte characters. The zero fill ends a shorter
    // string even if it was stored without a terminator.
    DWORD bytes = sizeof data;
    DWORD type = 0;
    LONG err = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
    RegCloseKey(key);
    return err == ERROR_SUCCESS && type == REG_SZ ? std::u16string(data) : u"<none>";
}

// A class id for the key helper test alone; no server has to stand behind it.
DEFINE_GUID(CLSID_Helper, 0x5E5E0003, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03);

bool KeyExists(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Gives each test its own temporary directory, registry file and loaded module. Tests call the
// module's exports by name through Call, then read the outcome back in two ways: straight from the
// keys with ReadString and KeyExists, and through the filter mapper with MapperFilters and
// InMapper.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep the directories of parallel runs and of different
        // tests apart.
        dir = fs::temp_directory_path() / ("fwreg-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        setenv("CORVANE_REGISTRY", (dir / "registry.db").c_str(), 1);
        // Comes after setenv, so that a registry left open earlier is dropped and later accesses
        // go by the new path.
        PlatformRegistryClose();
        module = LoadLibraryW(Wide(std::string(FW_TEST_MODULE_DIR) + "/fwtestfilters.so").c_str());
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when module may still be null.
        if (module) FreeLibrary(module);
        // The registry is closed before its file is deleted with the directory.
        PlatformRegistryClose();
        unsetenv("CORVANE_REGISTRY");
        fs::remove_all(dir);
    }
    HRESULT Call(HMODULE from, const char16_t* name)
    {
        // A missing export shows up as E_NOTIMPL, which fails the caller's check instead of
        // calling a null pointer.
        auto fn = reinterpret_cast<ServerFunction>(GetProcAddressW(from, name));
        return fn ? fn() : E_NOTIMPL;
    }
    // The filters the mapper lists, by CLSID.
    std::vector<std::pair<CLSID, std::u16string>> MapperFilters()
    {
        std::vector<std::pair<CLSID, std::u16string>> found;
        ComRef<IFilterMapper> mapper;
        // EXPECT rather than ASSERT, since the ASSERT macros need a function returning void. After
        // a failure the null mapper leads to an empty list.
        EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                   mapper.OutVoid()),
                  S_OK);
        ComRef<IEnumRegFilters> filters;
        // Merit 0, GUID_NULL types and FALSE for every pin demand make the query match as widely
        // as it can, so a filter absent from the list is not registered.
        if (!mapper || FAILED(mapper->EnumMatchingFilters(filters.Out(), 0, FALSE, GUID_NULL, GUID_NULL, FALSE,
                                                          FALSE, GUID_NULL, GUID_NULL)))
            return found;
        REGFILTER* filter = nullptr;
        ULONG fetched = 0;
        while (filters->Next(1, &filter, &fetched) == S_OK && fetched == 1) {
            // The name is copied into the string before the record that points to it is freed.
            found.emplace_back(filter->Clsid, filter->Name ? filter->Name : u"");
            CoTaskMemFree(filter);
        }
        return found;
    }
    bool InMapper(REFCLSID clsid)
    {
        for (auto& [id, name] : MapperFilters())
            if (id == clsid) return true;
        return false;
    }
    std::u16string ModulePath()
    {
        WCHAR path[4096];
        DWORD n = GetModuleFileNameW(module, path, 4096);
        return std::u16string(path, n);
    }

    // Declared first and built with the fixture, it exists before SetUp, outlasts TearDown and is
    // destroyed after the other members.
    ComScope com;
    fs::path dir;
    HMODULE module = nullptr;
};

TEST_F(RegistrationTest, RegisterWritesClassKeysAndMapperData)
{
    ASSERT_EQ(Call(module, u"DllRegisterServer"), S_OK);
    const std::u16string pass = ClassKey(CLSID_FwTestPass);
    EXPECT_EQ(ReadString(pass), u"Framework Test Pass");
    EXPECT_EQ(ReadString(pass + u"\\InprocServer32"), ModulePath());
    EXPECT_EQ(ReadString(pass + u"\\InprocServer32", u"ThreadingModel"), u"Both");
    EXPECT_EQ(ReadString(ClassKey(CLSID_FwTestPlain)), u"Framework Test Plain");

    auto filters = MapperFilters();
    int passEntries = 0;
    for (auto& [clsid, name] : filters) {
        if (clsid == CLSID_FwTestPass) {
            ++passEntries;
            EXPECT_EQ(name, u"Framework Test Pass");
        }
        EXPECT_NE(clsid, CLSID_FwTestPlain);   // no IAMovieSetup: keys only
    }
    EXPECT_EQ(passEntries, 1);

    // A second run rewrites the same and registers the filter once again.
    ASSERT_EQ(Call(module, u"DllRegisterServer"), S_OK);
    passEntries = 0;
    // Each match adds 1, so a duplicate entry would give 2; InMapper could not tell one entry from
    // two.
    for (auto& entry : MapperFilters()) passEntries += entry.first == CLSID_FwTestPass;
    EXPECT_EQ(passEntries, 1);
    EXPECT_EQ(Call(module, u"DllCanUnloadNow"), S_OK);   // the filters it made are gone
}

TEST_F(RegistrationTest, UnregisterRemovesMapperDataThenKeys)
{
    ASSERT_EQ(Call(module, u"DllRegisterServer"), S_OK);
    // Shows that the entry was there, so its absence below is the work of DllUnregisterServer.
    ASSERT_TRUE(InMapper(CLSID_FwTestPass));
    ASSERT_EQ(Call(module, u"DllUnregisterServer"), S_OK);
    EXPECT_FALSE(InMapper(CLSID_FwTestPass));
    EXPECT_EQ(ReadString(ClassKey(CLSID_FwTestPass)), u"<none>");
    EXPECT_EQ(ReadString(ClassKey(CLSID_FwTestPass) + u"\\InprocServer32"), u"<none>");
    EXPECT_EQ(ReadString(ClassKey(CLSID_FwTestPlain)), u"<none>");
}

TEST_F(RegistrationTest, UnregisterOfANeverRegisteredLibraryReportsTheClassAndTouchesNothing)
{
    // A key of the last row without a server: COM cannot create the class.
    const std::u16string leftover = ClassKey(CLSID_FwTestPlain) + u"\\Leftover";
    HKEY key = nullptr;
    // Creating the subkey creates the class key above it as well, but no InprocServer32 key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, leftover.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The failure to create the class comes back as the result, and the surviving subkey shows
    // that the class's keys were not deleted first.
    EXPECT_EQ(Call(module, u"DllUnregisterServer"), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(KeyExists(leftover));
}

TEST_F(RegistrationTest, ModulePathTooLongFailsWithoutWritingKeys)
{
    // Each pass adds 61 characters, a separator and 60 letters, so a 40-character start ends at
    // 345, beyond MAX_PATH (260). Short components stay within the file system's limit for a
    // single name.
    fs::path deep = dir;
    while (deep.string().size() < 300) deep /= std::string(60, 'd');
    fs::create_directories(deep);
    fs::copy_file(std::string(FW_TEST_MODULE_DIR) + "/fwtestfilters.so", deep / "longpath.so");
    HMODULE far = LoadLibraryW(Wide((deep / "longpath.so").string()).c_str());
    ASSERT_NE(far, nullptr);
    // The call goes to the copy, because a module registers the path it was loaded from.
    EXPECT_EQ(Call(far, u"DllRegisterServer"), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(ReadString(ClassKey(CLSID_FwTestPass)), u"<none>");
    FreeLibrary(far);
}

TEST_F(RegistrationTest, ClassKeyHelpersStayInBoundsAndDeleteWholeTrees)
{
    const std::u16string key = ClassKey(CLSID_Helper);
    std::u16string longName(MAX_PATH, u'n');   // one character more than the work buffer holds
    EXPECT_EQ(RegisterClassKeys(CLSID_Helper, longName.c_str(), u"/x.so", u"Both", u"InprocServer32"),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(KeyExists(key));   // nothing half-written
    // Now 259 characters, which with the terminator make exactly MAX_PATH: the longest name that
    // fits.
    longName.pop_back();
    ASSERT_EQ(RegisterClassKeys(CLSID_Helper, longName.c_str(), u"/x.so", u"Both", u"InprocServer32"), S_OK);
    EXPECT_EQ(ReadString(key), longName);

    HKEY deep = nullptr;
    // Nested subkeys make the removal work through a tree, as RegDeleteKey on Windows refuses a
    // key that still has children.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (key + u"\\a\\b\\c").c_str(), 0, nullptr, 0, 0, nullptr, &deep,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(deep);
    EXPECT_EQ(RemoveClassKeys(CLSID_Helper), S_OK);
    EXPECT_FALSE(KeyExists(key));
    EXPECT_EQ(RemoveClassKeys(CLSID_Helper), S_OK);   // nothing left to delete
    EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, u""), E_FAIL);
}

TEST_F(RegistrationTest, ModuleExportsOnlyTheServerEntries)
{
    // The message prints the first six characters of the name, such as "DllCan" or "DllReg",
    // enough to tell the five apart.
    for (const char16_t* name : {u"DllGetClassObject", u"DllCanUnloadNow", u"DllRegisterServer",
                                 u"DllUnregisterServer", u"DllMain"})
        EXPECT_NE(GetProcAddressW(module, name), nullptr) << std::string(name, name + 6);
    // RTLD_NOLOAD yields a handle only if the library is already loaded, as SetUp has done. It
    // still adds a reference, which dlclose gives back.
    void* handle = dlopen((std::string(FW_TEST_MODULE_DIR) + "/fwtestfilters.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // The mangled name of framework::GetClassObject, an internal function that must stay hidden.
    // It spells out the parameter types, so it has to follow any change of that signature.
    EXPECT_EQ(dlsym(handle, "_ZN9framework14GetClassObjectERKNS_10ClassTableERK4GUIDS5_PPv"), nullptr);
    dlclose(handle);
}

TEST_F(RegistrationTest, FiltersOfTheModuleWorkThroughCom)
{
    // CoCreateInstance finds the module through the keys written here.
    ASSERT_EQ(Call(module, u"DllRegisterServer"), S_OK);
    {
        // The inner block releases pin and filter at its end; only then can DllCanUnloadNow change
        // from S_FALSE to S_OK.
        ComRef<IBaseFilter> filter;
        ASSERT_EQ(CoCreateInstance(CLSID_FwTestPass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.OutVoid()),
                  S_OK);
        EXPECT_EQ(Call(module, u"DllCanUnloadNow"), S_FALSE);
        ComRef<IPin> pin;
        EXPECT_EQ(filter->FindPin(u"In", pin.Out()), S_OK);
    }
    EXPECT_EQ(Call(module, u"DllCanUnloadNow"), S_OK);
    ComRef<IUnknown> plain;
    // E_NOINTERFACE, not a class-not-registered error: the class is found, but its object is no
    // filter.
    EXPECT_EQ(CoCreateInstance(CLSID_FwTestPlain, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, plain.OutVoid()),
              E_NOINTERFACE);
}

}  // namespace
}  // namespace framework::testing
