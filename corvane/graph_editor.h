// GraphEditor: the graph editing operations behind the viewer's commands —
// inserting a filter from the catalogue, rendering and connecting pins,
// connecting two filters dragged onto each other, inserting a filter into a
// connection or after a filter, and disconnecting a filter's pins.
//
//   GraphEditor editor(instance, mainWindow, main.Graph());
//   editor.ConnectChosenPin(false);
//   main.RefreshView();
//
// One editor is made per command and destroyed after it. It is its own Select
// dialog, so the choosing procedures (editing/choose.h) run on it. The graph
// is read through the main window's reference at each call, so a "New" is
// seen at once; with no graph held every operation does nothing. Failures are
// told in message boxes owned by owner (null before the main window exists);
// a shown HRESULT is appended in lower-case hexadecimal ("Render pin: 40242").
// User-interface thread only; dialogs and message boxes are modal.
#pragma once

#include "graph_control.h"

#include <editing/select_dialog.h>
#include <string>

namespace corvane {

// text followed by hr as an unsigned 32-bit hexadecimal number.
std::u16string WithCode(std::u16string_view text, HRESULT hr);

class GraphEditor : public SelectDialog {
public:
    GraphEditor(HINSTANCE instance, HWND owner, const GraphRef& graph)
        : SelectDialog(instance, owner), owner_(owner), graph_(graph)
    {
    }

    // True when a filter was created and added; *filter (if asked for) then
    // holds a new reference to it.
    bool InsertFilter(IBaseFilter** filter = nullptr);
    void RenderPin(IPin* pin);
    void RenderChosenPin();
    void ConnectPin(IPin* output, bool direct);
    void ConnectChosenPin(bool direct);
    void ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream);
    // Puts a new filter from the catalogue downstream of pin, between pin and
    // its peer if it is connected. E_ABORT when nothing was inserted; nothing
    // is undone on a later failure.
    HRESULT InsertHere(IPin* pin);
    void InsertAfter(IBaseFilter* filter);
    void DisconnectPins(IBaseFilter* filter);
    // The media file commands, on this editor's graph and owner.
    void RenderFile();
    void AddSourceFilter();

private:
    HRESULT ChooseFreeOutput(IPin** pin);
    void Tell(const std::u16string& text, LPCWSTR caption) const;

    HWND owner_;
    const GraphRef& graph_;
};

} // namespace corvane
