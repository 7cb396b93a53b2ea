// The viewer's main window and application object. It owns the one filter
// graph (graph_control.h), the graph model, the video window and the
// interaction state, from the start of the program to its end.
//
// The view is never patched: every change to the graph ends with
// RefreshView, which marks the model for a rebuild and invalidates the
// window; the next WM_PAINT reads the graph again, lays it out for the client
// area and draws it. Commands arrive as WM_COMMAND (main_window_commands.cpp).
//
// Attached (main_window_attach.cpp), the window shows another program's graph
// instead of one of its own: the graph reference holds a read-only mirror of
// it (mirror_graph.h), every editing command is greyed and refused, Run, Pause
// and Stop go to the other program, the rate timer reads its counters, and a
// line at the foot of the view names it. "New" and the other program's end
// detach. User-interface thread only.
#pragma once

#include "attached_view.h"
#include "connection_rates.h"
#include "graph_control.h"
#include "graph_model.h"
#include "video_window.h"
#include "window.h"

#include <array>
#include <memory>
#include <string>

namespace corvane {

// The context menu's commands (pointer_input.cpp); 122 and 123 act on the
// selected filter when there is one, otherwise on the selected connection.
enum ContextCommand : UINT {
    kCtxShowInfo = 111,
    kCtxConnectFirst = 112,  // to 116: cached output pin 1 to 5
    kCtxRenderFirst = 117,   // to 121
    kCtxRemove = 122,        // "&Remove" a filter, "&Disconnect" a connection
    kCtxInsert = 123,        // "Insert &After" a filter, "&Insert Here" into a connection
    kCtxDisconnectPins = 127,
};

class MainWindow : public TopWindow {
public:
    // Creates the graph manager (before any window exists) and registers the
    // video window's class. The title is string 1 of instance.
    explicit MainWindow(HINSTANCE instance);
    // A window still open (the loop ended by a quit message) is detached from
    // the video and its graph stopped first, as on an orderly exit.
    ~MainWindow() override;

    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(UINT id, UINT code, LPARAM control) override;
    void OnPaint(HDC dc) override;
    void OnCreate() override;
    void OnDestroy() override;
    UINT MenuBarId() const override;

    // Marks the model for a rebuild at the next paint, invalidates the whole
    // client area and drops the cached pins of the context menu.
    void RefreshView();
    // Before Run and Pause from the stopped state: creates and shows the
    // video window, attaches the video to it and brings it forward.
    void PrepareVideoWindow();

    // Opens a graph file in place of the graph (asking for one when path is
    // empty), as the "Open Graph..." command and a .cvg argument do.
    void OpenGraph(const std::u16string& path);
    // Greys the "Graph File" items unless the graph is stopped, and every
    // editing item while attached.
    void UpdateGraphFileItems();

    // "Attach...": the published graphs of other programs in the Attach
    // dialog, and the chosen one attached.
    void ChooseAndAttach();
    // Shows the published graph at address ("PID:N" or "PID") in place of the
    // graph; a failure is told in a message box and changes nothing.
    bool AttachTo(const std::string& address);
    // Back to a new empty graph of the window's own.
    void Detach();
    const AttachedView* Attachment() const { return attached_.get(); }
    // The state of the graph shown: the other program's while attached.
    FILTER_STATE ViewState() const;
    // The line at the foot of the view while attached ("Attached to
    // corvane-cli (pid 4711): running"); empty otherwise.
    std::u16string StatusText() const;

    // The once-a-second read of the connections' counters while the graph
    // runs or pauses (the rate timer): the rates are sampled and the window
    // repainted; once stopped they are forgotten and vanish.
    void OnRateTimer();
    bool ShowingRates() const { return showRates_; }
    const ConnectionRates& Rates() const { return rates_; }
    // Where the view and the Statistics dialog read the connections'
    // counters; the platform's allocator counters unless replaced (tests).
    void SetConnectionCounters(ConnectionCounters counters);

    // The context menu for the object under (x, y) in client coordinates,
    // with the selection and the cached pins set for its commands; null (and
    // nothing selected) over empty space. The caller destroys it.
    HMENU BuildContextMenu(LONG x, LONG y);

    const GraphRef& Graph() const { return graph_; }
    GraphModel& Model() { return model_; }
    VideoWindow& Video() { return video_; }
    bool RelayoutPending() const { return relayout_; }

private:
    static constexpr size_t kCachedPins = 5;

    // The "Graph File" popup's commands; nothing while the graph runs or pauses.
    void OnGraphFileCommand(UINT id);
    // Commands that edit the graph through a GraphEditor; 0 when handled.
    LRESULT OnEditCommand(UINT id, UINT code, LPARAM control);
    // Removes the selected filter or disconnects the selected connection.
    void RemoveSelected();
    // "Show Rates": flips the menu item's check and the rates on the lines.
    void ToggleRates();
    // Forgets the rates and repaints, once the graph is stopped.
    void DropRates();

    // The attached graph's part of the rate timer: its counters, state and
    // (on a changed topology) graph read again; its end detaches.
    void PollAttached();
    // Detaches and says why in a message box (after detaching, so that the
    // timer ticking inside the box finds nothing to poll).
    void EndAttachment(const std::u16string& why);
    // Run, Pause and Stop on the attached graph; a failure is told.
    void ControlAttached(const std::string& state, const char16_t* caption);
    bool ReadOnly() const { return attached_ != nullptr; }
    // The status line's height in dc, and the line drawn at the client area's foot.
    static LONG StatusLineHeight(HDC dc);
    void PaintStatusLine(HDC dc) const;

    // Stylus messages (pointer_input.cpp): the drag-connect and tap-and-hold
    // of the view.
    void OnPointer(UINT message, WPARAM wParam, LPARAM lParam);
    void BeginDrag(LONG x, LONG y);
    void TrackDrag(LONG x, LONG y);
    void EndDrag(LONG x, LONG y);
    void ShowContextMenu(LONG x, LONG y);

    GraphRef graph_;
    GraphModel model_;
    bool relayout_ = true;
    VideoWindow video_;
    // Point into model_; cleared at every rebuild, which discards the nodes.
    FilterNode* selectedNode_ = nullptr;
    ConnectionNode* selectedConnection_ = nullptr;
    std::array<ComPtr<IPin>, kCachedPins> cachedPins_;
    bool dragging_ = false;
    POINT bandStart_{};
    POINT bandEnd_{};
    FilterNode* dropTarget_ = nullptr;
    ConnectionCounters counters_ = ReadAllocatorCounters;  // the local graph's, also while attached
    std::unique_ptr<AttachedView> attached_;  // set while the view shows another program's graph
    ConnectionRates rates_;
    bool showRates_ = true;
};

// The main window's timer that reads the connections' counters.
inline constexpr UINT_PTR kRateTimer = 1;
inline constexpr UINT kRateTimerMs = 1000;

} // namespace corvane
