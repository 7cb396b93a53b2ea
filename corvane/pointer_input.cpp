// The main window's stylus handling: a press on a filter with a free output
// starts a drag whose rubber band and target highlight are drawn with
// inversions straight on the window (each drawn twice cancels out); a release
// over another filter with a free input connects the two. A press held still
// opens the context menu of the filter or connection under it, whose commands
// arrive afterwards as WM_COMMAND (main_window_commands.cpp).
#include "graph_editor.h"
#include "hit_test.h"
#include "main_window.h"

#include <platform/shell.h>

namespace corvane {

namespace {

// The pin found is held just for the test; the smart pointer lets it go on return.
bool HasFreePin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IPin> pin;
    return FindUnconnectedPin(filter, direction, pin.Out()) == S_OK;
}

// Uses the DC's current raster operation, so callers set R2_NOT first; otherwise a second call
// would not erase the first.
void DrawBand(HDC dc, POINT from, POINT to)
{
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
}

} // namespace

void MainWindow::OnPointer(UINT message, WPARAM, LPARAM lParam)
{
    const LONG x = LONG(LOWORD(lParam));
    const LONG y = LONG(HIWORD(lParam));
    switch (message) {
    case WM_LBUTTONDOWN: {
        SHRGINFO gesture{};
        gesture.cbSize = sizeof gesture;
        gesture.hwndClient = hwnd_;
        gesture.ptDown = {x, y};
        gesture.dwFlags = SHRG_RETURNCMD;
        // The recognizer runs its own wait on the stylus and, with SHRG_RETURNCMD, answers
        // GN_CONTEXTMENU for a press held still. A drag can therefore begin only after that has
        // been ruled out.
        if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU) ShowContextMenu(x, y);
        else BeginDrag(x, y);
        break;
    }
    case WM_MOUSEMOVE:
        if (dragging_) TrackDrag(x, y);
        break;
    case WM_LBUTTONUP:
        if (dragging_) EndDrag(x, y);
        break;
    default:
        break;
    }
}

void MainWindow::BeginDrag(LONG x, LONG y)
{
    selectedNode_ = HitTestFilter(model_, x, y);
    if (ReadOnly()) return;  // an attached graph is only shown: no drag-connect
    if (!selectedNode_ || !HasFreePin(selectedNode_->filter.get(), PINDIR_OUTPUT)) return;
    SetCapture(hwnd_);
    const RECT& box = selectedNode_->box;
    bandStart_ = {box.right, box.top + (box.bottom - box.top) / 2};
    bandEnd_ = {x, y};
    dragging_ = true;
    dropTarget_ = nullptr;

    HDC dc = GetDC(hwnd_);
    InvertRect(dc, &box);
    SetROP2(dc, R2_NOT);
    DrawBand(dc, bandStart_, bandEnd_);
    ReleaseDC(hwnd_, dc);
}

void MainWindow::TrackDrag(LONG x, LONG y)
{
    HDC dc = GetDC(hwnd_);
    SetROP2(dc, R2_NOT);
    // Must run before bandEnd_ changes, since only the same line drawn again cancels the old one.
    DrawBand(dc, bandStart_, bandEnd_);  // erases the old band
    bandEnd_ = {x, y};
    FilterNode* node = HitTestFilter(model_, x, y);
    // Off the old target, a second inversion restores its box. Filters are compared, not nodes.
    if (dropTarget_ && (!node || node->filter.get() != dropTarget_->filter.get())) {
        InvertRect(dc, &dropTarget_->box);
        dropTarget_ = nullptr;
    }
    // dropTarget_ is still set here only if the stylus stayed on the same filter, so a box is not
    // inverted again on each move. The drag's own source is never a target.
    if (node && !dropTarget_ && node->filter.get() != selectedNode_->filter.get() &&
        HasFreePin(node->filter.get(), PINDIR_INPUT)) {
        dropTarget_ = node;
        InvertRect(dc, &node->box);
    }
    DrawBand(dc, bandStart_, bandEnd_);
    ReleaseDC(hwnd_, dc);
}

void MainWindow::EndDrag(LONG x, LONG y)
{
    ReleaseCapture();
    // Cleared before connecting, so a paint during the connection draws no drag feedback.
    dragging_ = false;
    // The release point is tested afresh rather than taking dropTarget_, which reflects the last
    // move handled.
    FilterNode* node = HitTestFilter(model_, x, y);
    if (node && selectedNode_ && node->filter.get() != selectedNode_->filter.get() &&
        HasFreePin(node->filter.get(), PINDIR_INPUT)) {
        GraphEditor editor(instance_, hwnd_, graph_);
        editor.ConnectFilters(selectedNode_->filter.get(), node->filter.get());
    }
    RefreshView();  // the repaint also clears the band and the inversions
}

HMENU MainWindow::BuildContextMenu(LONG x, LONG y)
{
    const UINT greyed = ReadOnly() || GetGraphState(graph_) != State_Stopped ? MF_GRAYED : 0;
    selectedConnection_ = nullptr;
    selectedNode_ = HitTestFilter(model_, x, y);
    if (!selectedNode_) {
        selectedConnection_ = HitTestConnection(model_, x, y);
        if (!selectedConnection_) return nullptr;
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, kCtxShowInfo, u"Show &Info");
        AppendMenuW(menu, MF_STRING | greyed, kCtxRemove, u"&Disconnect");
        AppendMenuW(menu, MF_STRING | greyed, kCtxInsert, u"&Insert Here");
        return menu;
    }

    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kCtxShowInfo, u"Show &Info");
    AppendMenuW(menu, MF_STRING | greyed, kCtxRemove, u"&Remove");
    AppendMenuW(menu, MF_STRING | greyed, kCtxDisconnectPins, u"&Disconnect Pins");

    // The first free outputs, in pin order, for the Connect and Render submenus.
    for (ComPtr<IPin>& cached : cachedPins_) cached.Reset();
    size_t count = 0;
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(selectedNode_->filter->EnumPins(pins.Out())) && pins) {
        ComPtr<IPin> pin;
        while (count < kCachedPins && pins->Next(1, pin.Out(), nullptr) == S_OK) {
            PIN_DIRECTION direction{};
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
                pin->ConnectedTo(peer.Out()) != S_OK)
                cachedPins_[count++] = pin;
        }
    }
    AppendMenuW(menu, MF_STRING | greyed, kCtxInsert, u"Insert &After");
    if (count == 0) return menu;

    HMENU connect = CreatePopupMenu();
    HMENU render = CreatePopupMenu();
    for (size_t k = 0; k < count; ++k) {
        PIN_INFO info{};
        if (FAILED(cachedPins_[k]->QueryPinInfo(&info))) info.achName[0] = 0;
        if (info.pFilter) info.pFilter->Release();
        info.achName[std::size(info.achName) - 1] = 0;
        AppendMenuW(connect, MF_STRING | greyed, kCtxConnectFirst + k, info.achName);
        AppendMenuW(render, MF_STRING | greyed, kCtxRenderFirst + k, info.achName);
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_POPUP, UINT_PTR(connect), u"Connect");
    AppendMenuW(menu, MF_POPUP, UINT_PTR(render), u"Render");
    return menu;
}

void MainWindow::ShowContextMenu(LONG x, LONG y)
{
    HMENU menu = BuildContextMenu(x, y);
    if (!menu) return;
    POINT at{x, y};
    ClientToScreen(hwnd_, &at);
    // The chosen command is handled after this call, so the selection and the cached pins must be
    // left as they are.
    TrackPopupMenuEx(menu, 0, at.x, at.y, hwnd_, nullptr);
    DestroyMenu(menu);  // submenus go with it
}

} // namespace corvane
