// One graph built from corvane-cli's inputs, as the viewer's command line
// builds it (graph_command.cpp): a .dll registered, a .cvg opened in place of
// the graph so far, a camera ("CAM1:") with its capture output rendered, any
// other argument a media file rendered.
#pragma once

#include <graph_control.h>

#include <string>
#include <vector>

namespace cli {

// The graph made from the inputs, or false with the error told. report
// receives the lines of the graph files opened on the way.
bool BuildGraph(const std::vector<std::string>& inputs, corvane::GraphRef& graph, std::vector<std::string>* report);

} // namespace cli
