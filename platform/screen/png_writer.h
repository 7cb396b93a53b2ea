// Writing a surface to a PNG file (8-bit RGB) with libpng: the screen's
// snapshots for tests and input scripts.
#pragma once

#include "screen/surface.h"

#include <string>

namespace platform::screen {

// False when the file cannot be written; a partial file is removed.
bool WritePngFile(const Surface& surface, const std::string& path);

} // namespace platform::screen
