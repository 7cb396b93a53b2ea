/*
 * Looks settings up in the environment on each call; numbers go through the text lookup, so unset
 * and empty both yield the fallback.
 */
#include "kernel/settings.h"

#include <cstdlib>

namespace platform {

std::string Setting(const char* name, const std::string& fallback)
{
    std::string key = std::string("CORVANE_") + name;
    const char* value = std::getenv(key.c_str());
    return value && *value ? std::string(value) : fallback;
}

int SettingInt(const char* name, int fallback)
{
    std::string text = Setting(name);
    if (text.empty()) return fallback;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "12x" gives the fallback.
    return end && *end == '\0' ? int(value) : fallback;
}

}  // namespace platform
