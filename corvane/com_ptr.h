// The viewer names the code base's one counted COM reference ComPtr (see
// platform/com_ref.h): model nodes that are copied share their filter and
// pins, as the graph view expects.
#pragma once

#include <platform/com_ref.h>
#include <platform/unknwn.h>

namespace corvane {
template <class T>
using ComPtr = platform::ComRef<T>;
} // namespace corvane
