// The source filter for a media file: checked, chosen through the extension
// map (extension_map.h), created and loaded, not yet in a graph. Used by
// IGraphBuilder::AddSourceFilter and RenderFile; the results are those that
// extension_map.h lists. Runs on the caller's thread, which must have COM
// initialised (the source is created with CoCreateInstance).
#pragma once

#include <platform/dshow.h>

#include "dshow/com_ref.h"

namespace platform::dshow {

// On success source holds the loaded filter.
[[nodiscard]] HRESULT OpenFileSource(LPCWSTR path, ComRef<IBaseFilter>& source);

} // namespace platform::dshow
