// Tiny COM filters for the viewer's tests: a filter with a name and a list of
// input and output pins that connect to each other directly (any media type),
// and optionally a video window (IVideoWindow) that puts a child window of
// its own into the owner it is given, as a video renderer does, and renderer
// statistics (IQualProp) whose counts grow at every read.
//
//   ComPtr<IBaseFilter> src = MakeTestFilter(u"Source", "oo");
//   graph->AddFilter(src.get(), u"Source");
//   graph->ConnectDirect(OutputPin(src, 0), InputPin(dec, 0), nullptr);
//
// Pins are described by a string, one letter a pin in enumeration order:
// 'i' input, 'o' output. A pin's reference count is its filter's.
#pragma once

#include "com_ptr.h"

#include <platform/dshow.h>

#include <string>

namespace corvane::test {

struct TestFilterOptions {
    bool videoWindow = false;  // answer IVideoWindow with a child window
    bool failFilterInfo = false;
    bool qualProp = false;  // answer IQualProp: frames drawn grow by 5 a read, 1 dropped a read
};

ComPtr<IBaseFilter> MakeTestFilter(const std::u16string& name, const std::string& pins,
                                   TestFilterOptions options = {});
// The index-th input or output pin of a test filter (borrowed pointer).
IPin* InputPin(const ComPtr<IBaseFilter>& filter, int index);
IPin* OutputPin(const ComPtr<IBaseFilter>& filter, int index);
// Removes the filter's index-th pin (disconnecting it), to make a pin that no
// longer belongs to its filter; the pin object lives until the filter goes.
void DetachPin(const ComPtr<IBaseFilter>& filter, int index);
// The child window a video test filter draws into; null for other filters.
HWND VideoChildWindow(const ComPtr<IBaseFilter>& filter);
// Live test filter objects, for leak checks.
long LiveTestFilters();

} // namespace corvane::test
