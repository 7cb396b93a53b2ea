// The DirectShow objects name the code base's one counted COM reference
// ComRef, as everywhere else (see platform/com_ref.h).
#pragma once

#include <platform/com_ref.h>

namespace platform::dshow {
using platform::ComRef;
} // namespace platform::dshow
