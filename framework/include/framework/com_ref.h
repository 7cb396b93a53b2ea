// The framework and the filters built on it name the code base's one counted
// COM reference ComRef (see platform/com_ref.h).
#pragma once

#include <platform/com_ref.h>

namespace framework {
using platform::ComRef;
} // namespace framework
