// The viewer's "Graph File" commands: opening a graph file in place of the
// current graph (as "New" does, then the file's filters and connections, then
// its report), saving the graph to a file, and writing the view as a PNG
// picture or the graph as a Graphviz DOT file. The file dialogs offer
// "Graph Files (*.cvg)" (or the picture's and DOT's types); failures and
// reports are told in message boxes owned by owner (null before the main
// window exists).
//
// The caller runs them only on a stopped graph. User-interface thread; the
// dialogs are modal.
#pragma once

#include "graph_control.h"

#include <string>

namespace corvane {

// The open and save dialogs' file types for graph files.
std::u16string_view GraphFileFilter();

// Reads path (asking for one when empty); a file that cannot be read is
// told and leaves graph as it was. Otherwise graph is replaced by a new
// graph manager holding the file's graph and a report that is not empty is
// shown. True when the graph was replaced.
bool OpenGraphFile(HINSTANCE instance, HWND owner, GraphRef& graph, std::u16string path);
void SaveGraphFile(HWND owner, const GraphRef& graph);
// The view as drawn at width x height (the main window's client area).
void SaveGraphPictureFile(HWND owner, const GraphRef& graph, int width, int height);
void ExportGraphvizFile(HWND owner, const GraphRef& graph);

} // namespace corvane
