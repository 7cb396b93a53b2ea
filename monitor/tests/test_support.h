// Small helpers of the monitor and serialize tests: a temporary folder, a
// fresh registry hive, COM on the test's thread, file bytes and log lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/modules.h>
#include <platform/registry.h>

namespace libs_test {

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-libs-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
        EXPECT_FALSE(path_.empty());
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    std::u16string WidePath(const std::string& name) const { return Wide(Path(name)); }

private:
    std::string path_;
};

// Points the registry at a fresh hive in dir for the life of the scope.
class HiveScope {
public:
    explicit HiveScope(const TempDir& dir)
    {
        setenv("CORVANE_REGISTRY", dir.Path("registry.db").c_str(), 1);
        PlatformRegistryClose();
    }
    ~HiveScope()
    {
        PlatformRegistryClose();
        unsetenv("CORVANE_REGISTRY");
    }
};

// COM initialised (multithreaded) on the test's thread.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;
};

inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One line of a monitor log: the time column and the event text.
struct LogLine {
    long ms;
    std::u16string text;
};

// The UTF-16LE text of a log file.
inline std::u16string ReadLogText(const std::string& path)
{
    const std::vector<unsigned char> bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size() % 2, 0u) << "odd byte count in " << path;
    std::u16string all;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) all.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
    return all;
}

// The lines of a log's text; a line that does not have the form
// "<ms>: <text>\r\n" fails the test.
inline std::vector<LogLine> ParseLogLines(const std::u16string& all)
{
    std::vector<LogLine> lines;
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find(u"\r\n", start);
        EXPECT_NE(end, std::u16string::npos) << "last line without CR LF";
        if (end == std::u16string::npos) break;
        const std::u16string line = all.substr(start, end - start);
        const size_t colon = line.find(u": ");
        EXPECT_NE(colon, std::u16string::npos);
        std::string digits(line.begin(), line.begin() + static_cast<long>(std::min(colon, line.size())));
        EXPECT_FALSE(digits.empty());
        EXPECT_EQ(digits.find_first_not_of("-0123456789"), std::string::npos) << digits;
        lines.push_back({std::strtol(digits.c_str(), nullptr, 10), colon == std::u16string::npos ? line : line.substr(colon + 2)});
        start = end + 2;
    }
    return lines;
}

inline std::vector<LogLine> ReadLogLines(const std::string& path) { return ParseLogLines(ReadLogText(path)); }

inline std::vector<std::u16string> Texts(const std::vector<LogLine>& lines)
{
    std::vector<std::u16string> texts;
    for (const LogLine& l : lines) texts.push_back(l.text);
    return texts;
}

// Loads a module by its device name ("monitor.dll") through the platform's
// loader, calls one of its HRESULT () exports and unloads it again.
inline HRESULT CallModuleExport(const char16_t* module, const char16_t* exportName)
{
    HMODULE library = LoadLibraryW(module);
    if (!library) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(library, exportName));
    const HRESULT hr = entry ? entry() : E_NOINTERFACE;
    FreeLibrary(library);
    return hr;
}

// The names of every filter the platform's filter mapper lists (no conditions).
inline std::vector<std::u16string> RegisteredFilterNames()
{
    std::vector<std::u16string> names;
    IFilterMapper* mapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                reinterpret_cast<void**>(&mapper))))
        return names;
    IEnumRegFilters* filters = nullptr;
    if (SUCCEEDED(mapper->EnumMatchingFilters(&filters, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL,
                                              GUID_NULL)) &&
        filters) {
        REGFILTER* found = nullptr;
        while (filters->Next(1, &found, nullptr) == S_OK && found) {
            names.emplace_back(found->Name ? found->Name : u"");
            CoTaskMemFree(found);
            found = nullptr;
        }
        filters->Release();
    }
    mapper->Release();
    return names;
}

// The default value of HKEY_CLASSES_ROOT\key, or "" when there is none.
inline std::u16string ClassesRootString(const std::u16string& key, const char16_t* value = u"")
{
    WCHAR text[512] = {};
    if (FAILED(RegistryGetString(HKEY_CLASSES_ROOT, key.c_str(), value, text, 512))) return u"";
    return text;
}

}  // namespace libs_test
