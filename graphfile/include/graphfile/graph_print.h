// A graph record for people: as text (corvane-cli graph show) and as a
// Graphviz DOT file (one node a filter with its name and, where registered,
// its class name; one port a pin; one edge a connection labelled with its
// media type text), which `dot -Tsvg` lays out legibly at any size.
//
// Class names are read from the registry (RegisteredClassName), so call on a
// thread that may use it. The returned text belongs to the caller.
#pragma once

#include <graphfile/graph_record.h>

#include <string>

namespace graphfile {

std::string GraphText(const GraphRecord& record);
std::string GraphDot(const GraphRecord& record);

} // namespace graphfile
