// The order of a graph's filters along its connections.
//
// State changes run from the renderers upstream, so that no filter delivers
// to a neighbour that is not ready for it yet: DownstreamFirst sorts the
// filters so that every filter comes after all filters it feeds (directly or
// through others). Unconnected filters and independent chains keep the
// graph's list order among themselves. Reaches tells whether one filter feeds
// another, which is how a connection that would close a loop is refused.
// Both walk the connections through the filters' published interfaces.
#pragma once

#include <vector>

#include <platform/dshow.h>

#include "dshow/com_ref.h"

namespace platform::dshow {

std::vector<ComRef<IBaseFilter>> DownstreamFirst(std::vector<ComRef<IBaseFilter>> filters);

// Whether target (a COM identity) is from itself or a filter downstream of it.
bool Reaches(IBaseFilter* from, IUnknown* target);

} // namespace platform::dshow
