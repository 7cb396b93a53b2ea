// Graph files meet live graphs: RecordGraph reads a graph into a record (the
// "save" half), OpenGraph builds a record into an empty graph and says what
// came out differently (the "open" half).
//
// Opening creates every filter by its class and adds it under its stored
// name; gives sources and sinks their files and capture filters their camera;
// then connects each stored connection directly with the stored media type
// and, only where that is refused, through the graph's intelligent connect.
// It never stops at the first problem: it builds what it can and returns one
// line per difference, naming the filter, pin or connection, with the HRESULT
// of a failed call ("REGDB_E_CLASSNOTREG (0x80040154)"). A connection whose
// filter could not be made or set up is counted in that filter's line rather
// than getting lines of its own. No lines: the graph is the same.
//
// Both take the graph from the caller and hold no reference after returning.
// Call them on a thread with COM initialised, with the graph stopped.
#pragma once

#include <graphfile/graph_record.h>

#include <platform/dshow.h>

#include <optional>
#include <string>
#include <vector>

namespace graphfile {

// What the report says when opening found no difference.
inline constexpr char kSameGraph[] = "the graph is the same";

// Reads graph into *record: filters in enumeration order, pins, files,
// camera, module, and each connection from its output pin. S_OK, or the
// failure of enumerating the filters (the record is then empty).
HRESULT RecordGraph(IFilterGraph* graph, GraphRecord* record);

// Opens record into graph (which should be empty); the report's lines.
std::vector<std::string> OpenGraph(IGraphBuilder* graph, const GraphRecord& record);

// The name registered for clsid (the default value of HKCR\CLSID\{clsid}),
// or empty.
std::string RegisteredClassName(REFCLSID clsid);
// The class's in-process server path (HKCR\CLSID\{clsid}\InprocServer32), if any.
std::optional<std::string> RegisteredModule(REFCLSID clsid);

} // namespace graphfile
