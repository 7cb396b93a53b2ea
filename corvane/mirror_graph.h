// Read-only stand-ins of another program's filter graph, made from its record
// (graphfile/graph_attach.h), so that the view draws it with the code that
// draws the viewer's own graph: a graph that enumerates its filters, filters
// that name themselves, give their class and enumerate and find their pins,
// and pins that give their name, direction, id, peer and agreed media type.
// Every other method answers E_NOTIMPL and no other interface is offered (no
// IMediaControl, no IVideoWindow), so nothing can be built on the mirror and
// stopping or detaching it reaches nothing. It is no platform filter graph, so
// it is not published itself.
//
//   GraphRef mirror = MakeMirrorGraph(record);
//   model.RebuildModel(mirror.get());
//
// All objects of one mirror share one reference count: a pin that is held
// keeps its filter and graph alive, and nothing in it points outside it.
// The objects never change after they are made, so any thread may read them.
#pragma once

#include "graph_control.h"

#include <graphfile/graph_record.h>

namespace corvane {

// A mirror of record; connections naming a filter or pin that the record does
// not hold are left out.
GraphRef MakeMirrorGraph(const graphfile::GraphRecord& record);

} // namespace corvane
