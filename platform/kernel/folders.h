// Attributes of host files as the device shows them; shared by
// GetFileAttributesW and the folder search.
#pragma once

#include "platform/files.h"

#include <string_view>
#include <sys/stat.h>

namespace platform::kernel {

DWORD AttributesOf(std::string_view name, const struct stat& info);
FILETIME FileTimeOf(const struct timespec& when);

} // namespace platform::kernel
