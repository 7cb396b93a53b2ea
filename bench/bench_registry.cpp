// Registry: the read path every CoCreateInstance takes (open the server key,
// read its default value, close), a write, and the first call of a process
// on an existing hive (connect and prepare). Each run uses a hive of its own in
// a temporary folder, filled with a few hundred class keys.
#include "platform/errors.h"
#include "platform/registry.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Widens one char to one UTF-16 unit, which is right only for ASCII, so pass nothing else through
// it.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Puts i into the first group of the class id as eight hex digits: ServerKey(150) gives
// {00000096-CEB1-...}. The longest result is 59 characters, so it fits the buffer with its
// terminator.
std::u16string ServerKey(int i)
{
    char clsid[64];
    std::snprintf(clsid, sizeof(clsid), "CLSID\\{%08X-CEB1-478B-AAC2-0AAA73828F02}\\InprocServer32", i);
    return Wide(clsid);
}

// The constructor points the process at a fresh hive and fills it. The environment variable and
// the registry connection are process-wide, so only one hive should exist at a time.
class BenchHive {
public:
    BenchHive()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        dir_ = mkdtemp(pattern.data()) ? pattern : "/tmp";
        setenv("CORVANE_REGISTRY", (dir_ + "/registry.db").c_str(), 1);
        // Drops a connection left by an earlier benchmark, so that the calls below open the hive
        // just named.
        PlatformRegistryClose();
        // Indexes 0 to 299 exist afterwards; the benchmarks' keys 150, 42 and 7 must stay inside
        // that range.
        for (int i = 0; i < 300; ++i) {
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CLASSES_ROOT, ServerKey(i).c_str(), 0, nullptr, 0, 0, nullptr, &key,
                            nullptr);
            std::u16string path = u"/opt/corvane/filter" + Wide(std::to_string(i)) + u".so";
            // A null name means the key's default value. The size is in bytes with the terminator:
            // for i = 7 the path has 23 characters, so (23 + 1) * 2 = 48.
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           DWORD((path.size() + 1) * 2));
            RegSetValueExW(key, u"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Both"), 10);
            RegCloseKey(key);
        }
    }
    ~BenchHive()
    {
        // The hive has to be closed before its folder is deleted. The error_code overload below
        // keeps a failed removal from throwing out of the destructor.
        PlatformRegistryClose();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::string dir_;
};

void BM_OpenQueryClose(benchmark::State& state)
{
    BenchHive hive;
    std::u16string path = ServerKey(150);
    char16_t buffer[260];
    for (auto _ : state) {
        HKEY key = nullptr;
        // The query overwrites size with the length of the stored data, so each pass must offer
        // the full 520 bytes again.
        DWORD size = sizeof(buffer), type = 0;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, 0, &key) != ERROR_SUCCESS ||
            RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
                ERROR_SUCCESS)
            state.SkipWithError("read failed");
        RegCloseKey(key);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_OpenQueryClose);

void BM_SetValue(benchmark::State& state)
{
    BenchHive hive;
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Bench", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    DWORD value = 0;
    for (auto _ : state) {
        // A new number each time, so that no write repeats the data already stored.
        ++value;
        if (RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4) !=
            ERROR_SUCCESS)
            state.SkipWithError("write failed");
    }
    RegCloseKey(key);
}
BENCHMARK(BM_SetValue);

// The hive's constructor has already made key 42, so this times RegCreateKeyExW finding a key
// rather than adding one.
void BM_CreateKeyExisting(benchmark::State& state)
{
    BenchHive hive;
    std::u16string path = ServerKey(42);
    for (auto _ : state) {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
        RegCloseKey(key);
    }
}
BENCHMARK(BM_CreateKeyExisting);

// The first call of a process: connect, check the file, prepare the statements.
void BM_FirstCallOnExistingHive(benchmark::State& state)
{
    BenchHive hive;
    std::u16string path = ServerKey(7);
    for (auto _ : state) {
        // Closing inside the loop forces the next open to connect again; the time of the close is
        // therefore part of the result.
        PlatformRegistryClose();
        HKEY key = nullptr;
        RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, 0, &key);
        RegCloseKey(key);
    }
}
BENCHMARK(BM_FirstCallOnExistingHive);

} // namespace

BENCHMARK_MAIN();
