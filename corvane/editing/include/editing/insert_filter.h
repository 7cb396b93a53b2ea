// The graph work of the viewer's "Insert Filter", "Insert Here" and "Insert
// After", apart from the choices they need. The viewer answers each choice
// through its dialogs (GraphEditor); corvane-cli answers them from its
// arguments. Both run the same steps, so a graph built on the command line is
// the graph the viewer builds from the same answers.
//
//   ComPtr<IBaseFilter> monitor;
//   AddCatalogueFilter(graph, entry, [&](bool) { return logPath; }, monitor.Out());
//   InsertIntoConnection(graph, splitterOut, monitor.get(), FirstFreePin);
#pragma once

#include <editing/item_model.h>
#include <platform/dshow.h>

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The file for a file source (sink false) or file sink (sink true) filter;
// empty when none was chosen (the filter is then added unnamed, without a file).
using FileChoice = std::function<std::u16string(bool sink)>;
// A free pin of the direction on filter: S_OK with a new reference; a failure
// (E_INVALIDARG for none, E_ABORT for a cancelled choice) ends the work.
using PinChoice = std::function<HRESULT(PIN_DIRECTION direction, IBaseFilter* filter, IPin** pin)>;

// The first free pin of the direction (FindUnconnectedPin): the answer where
// nobody is asked.
HRESULT FirstFreePin(PIN_DIRECTION direction, IBaseFilter* filter, IPin** pin);

// Creates the entry's filter, gives a file source or sink its file (named
// after it) and adds it to graph; the filter's name otherwise is the entry's.
// *filter (when asked for) then holds a new reference. S_OK; the failure of
// the file's Load or SetFileName (the filter is added all the same: a
// recorder without its file records nothing, which its caller must know); or
// the failure of creating it (nothing added, no filter). AddFilter's own
// result is not read, as the viewer never did.
HRESULT AddCatalogueFilter(IGraphBuilder* graph, INamedItem* entry, const FileChoice& chooseFile,
                           IBaseFilter** filter);

// The catalogue's first entry named name (OpenCatalogue's order): S_OK with a
// new reference, VFW_E_NOT_FOUND when there is none.
HRESULT FindCatalogueEntry(IGraphBuilder* graph, std::u16string_view name, INamedItem** entry);

// Puts filter (already in graph) downstream of pin: its chosen input is
// connected to pin and, when pin was connected, its chosen output to pin's
// former peer. Nothing is undone on a failure: a filter without an output
// (a sink) leaves the former peer unconnected and answers the choice's failure.
HRESULT InsertIntoConnection(IGraphBuilder* graph, IPin* pin, IBaseFilter* filter, const PinChoice& choosePin);

} // namespace corvane
