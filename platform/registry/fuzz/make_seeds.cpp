// Writes the seed corpus of the registry value fuzz target from a real hive:
// a new hive seeded with the device image (the stock filters' COM classes,
// filter mapper entries with their FilterData blobs, the extension map), one
// input per key holding that key's values as stored.
//
//   registry_fuzz_seeds CORPUS-FOLDER
// The hive is made at CORPUS-FOLDER/../registry-seed.db afresh each time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

#include <platform/registry.h>

#include "exercise_registry.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string hive = (folder.parent_path() / "registry-seed.db").string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive + suffix);
    setenv("CORVANE_REGISTRY", hive.c_str(), 1);
    unsetenv("CORVANE_DEVICE_IMAGE");
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key);  // makes and seeds the hive
    if (key) RegCloseKey(key);
    PlatformRegistryClose();

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, name, type, data FROM vals ORDER BY key, fold", -1, &s, nullptr);
    std::map<int64_t, std::vector<uint8_t>> inputs;
    std::map<int64_t, size_t> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int64_t k = sqlite3_column_int64(s, 0);
        if (rows[k]++ >= platform::registry::fuzz::kMaxRows) continue;
        const auto* name = static_cast<const char16_t*>(sqlite3_column_text16(s, 1));
        const size_t nameBytes = size_t(sqlite3_column_bytes16(s, 1));
        const void* data = sqlite3_column_blob(s, 3);
        const size_t dataBytes = size_t(sqlite3_column_bytes(s, 3));
        platform::registry::fuzz::EncodeValue(inputs[k], std::u16string(name, nameBytes / 2),
                                              DWORD(sqlite3_column_int64(s, 2)), data, dataBytes);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    for (const auto& [k, bytes] : inputs) {
        const std::string path = (folder / ("key-" + std::to_string(k))).string();
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    std::printf("registry_fuzz_seeds: %zu keys with values\n", inputs.size());
    return 0;
}
