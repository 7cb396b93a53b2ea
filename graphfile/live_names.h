// What the graph code reads from live filters and pins, as UTF-8: names and
// pin ids (each call's task memory freed), and the freeing of a media type
// that a pin handed out. Internal to graphfile.
#pragma once

#include <platform/dshow.h>

#include <string>

namespace graphfile {

// Empty when the call fails.
std::string PinId(IPin* pin);
// The pin's name, and its direction in *direction when given.
std::string PinName(IPin* pin, PIN_DIRECTION* direction = nullptr);
std::string FilterName(IBaseFilter* filter);
// Frees the format block and the pUnk of mt and clears it.
void FreeMediaType(AM_MEDIA_TYPE& mt);

} // namespace graphfile
