// A picture of the graph view: the graph read, laid out and painted by the
// view's own code (graph_model, graph_layout, graph_paint) into an
// off-screen bitmap of the given size on a white ground, then written as a
// PNG by the platform's snapshot writer. "Save Picture..." passes the main
// window's client size, so the picture is the view as drawn; corvane-cli
// passes any size, so a large graph can be looked at with room to spare.
//
// Any thread with COM initialised; the painter serialises the drawing.
#pragma once

#include <platform/dshow.h>

#include <string>

namespace corvane {

// The client area of the viewer's main window on the device screen.
inline constexpr int kViewWidth = 240;
inline constexpr int kViewHeight = 268;

// S_OK, E_INVALIDARG for a size the painter cannot hold, E_OUTOFMEMORY when
// the bitmap cannot be made, E_FAIL when the file cannot be written.
HRESULT SaveGraphPicture(IFilterGraph* graph, int width, int height, const std::string& pngPath);

} // namespace corvane
