#include "registry/hive_path.h"

#include "kernel/settings.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform::registry {

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

} // namespace

std::string DataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return xdg; // relative values are to be ignored
    std::string home = HomeFolder();
    return home.empty() ? "" : home + "/.local/share";
}

std::string HivePath()
{
    std::string path = Setting("REGISTRY");
    if (!path.empty()) return path;
    std::string data = DataFolder();
    if (data.empty()) return "";
    std::filesystem::path folder = std::filesystem::path(data) / "corvane";
    std::error_code ignored; // a folder that cannot be made shows up as a hive that cannot be opened
    std::filesystem::create_directories(folder, ignored);
    return (folder / "registry.db").string();
}

} // namespace platform::registry
