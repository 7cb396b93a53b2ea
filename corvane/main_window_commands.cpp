// The command dispatch of the main window: menu, menu-bar and context-menu
// commands, each one operation on the graph followed by a refresh of the view
// when it may have changed the graph.
#include "main_window.h"

#include "graph_editor.h"
#include "graph_file_commands.h"
#include "media_files.h"
#include "resources.h"
#include "statistics_dialog.h"

#include <editing/filter_info_dialog.h>

namespace corvane {

namespace {

// The menu items that change the graph, greyed while attached.
constexpr UINT kEditingItems[] = {kCmdInsertFilter, kCmdRenderFile, kCmdConnectPin,
                                  kCmdConnectDirect, kCmdRenderPin, kCmdAddSourceFilter};

// The menu and context-menu commands that change the graph ("Show Info" only reads it).
bool IsEditingCommand(UINT id)
{
    if (id >= kCtxConnectFirst && id < kCtxRenderFirst + (kCtxRenderFirst - kCtxConnectFirst))
        return true;  // the cached pins' Connect and Render
    for (UINT item : {kCtxRemove, kCtxInsert, kCtxDisconnectPins})
        if (id == item) return true;
    for (UINT item : kEditingItems)
        if (id == item) return true;
    return false;
}

} // namespace

LRESULT MainWindow::OnCommand(UINT id, UINT code, LPARAM control)
{
    switch (id) {
    case kCmdNew:
        Detach();  // a new graph of the window's own, attached or not
        return 0;
    case kCmdAttach:
        ChooseAndAttach();
        return 0;
    case kCmdRun:
        if (attached_) {
            ControlAttached("run", u"Run");
            return 0;
        }
        PrepareVideoWindow();
        RunGraph(graph_);
        UpdateGraphFileItems();
        return 0;
    case kCmdPause:
        if (attached_) {
            ControlAttached("pause", u"Pause");
            return 0;
        }
        PrepareVideoWindow();
        PauseGraph(graph_);
        UpdateGraphFileItems();
        return 0;
    case kCmdStop:
        if (attached_) {
            ControlAttached("stop", u"Stop");
            return 0;
        }
        StopGraph(graph_);
        UpdateGraphFileItems();
        DropRates();
        return 0;
    case kCmdShowRates:
        ToggleRates();
        return 0;
    case kCmdStatistics:
        ShowStatistics(instance_, hwnd_, graph_.get(), attached_ ? attached_->Counters() : counters_);
        return 0;
    case kCmdOpenGraph:
    case kCmdSaveGraph:
    case kCmdSavePicture:
    case kCmdExportGraphviz:
        OnGraphFileCommand(id);
        return 0;
    case kCmdShowVideo:
        if (IsWindow(video_.Handle())) SetForegroundWindow(video_.Handle());
        return 0;
    case kCmdRenderFile:
        if (ReadOnly()) {  // the soft key cannot be greyed: say why it does nothing
            const std::u16string text = u"The graph of " + attached_->Label() + u" is read-only; New detaches.";
            MessageBoxW(hwnd_, text.c_str(), u"Render File", MB_OK);
            return 0;
        }
        RenderFile(graph_.get(), hwnd_, {});
        RefreshView();
        return 0;
    case kCmdAddSourceFilter:
        if (ReadOnly()) return 0;  // greyed
        AddSourceFilter(graph_.get(), hwnd_);
        RefreshView();
        return 0;
    default:
        break;
    }
    if (OnEditCommand(id, code, control) == 0) return 0;
    return TopWindow::OnCommand(id, code, control);  // Exit, and everything not ours
}

void MainWindow::OnGraphFileCommand(UINT id)
{
    if (ReadOnly() || GetGraphState(graph_) != State_Stopped) return;  // greyed; a stray command changes nothing
    RECT client{};
    switch (id) {
    case kCmdOpenGraph:
        OpenGraph({});
        return;
    case kCmdSaveGraph:
        SaveGraphFile(hwnd_, graph_);
        return;
    case kCmdSavePicture:
        GetClientRect(hwnd_, &client);
        SaveGraphPictureFile(hwnd_, graph_, client.right - client.left, client.bottom - client.top);
        return;
    case kCmdExportGraphviz:
        ExportGraphvizFile(hwnd_, graph_);
        return;
    default:
        return;
    }
}

void MainWindow::OpenGraph(const std::u16string& path)
{
    if (!OpenGraphFile(instance_, hwnd_, graph_, path)) return;
    RefreshView();
    UpdateGraphFileItems();
}

void MainWindow::UpdateGraphFileItems()
{
    if (!menuBar_) return;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuBar_, SHCMBM_GETSUBMENU, 0, kCmdMenuBarPopup));
    if (!menu) return;
    const UINT state = !ReadOnly() && GetGraphState(graph_) == State_Stopped ? MF_ENABLED : MF_GRAYED;
    for (UINT item : {kCmdOpenGraph, kCmdSaveGraph, kCmdSavePicture, kCmdExportGraphviz})
        EnableMenuItem(menu, item, MF_BYCOMMAND | state);
    const UINT editing = ReadOnly() ? MF_GRAYED : MF_ENABLED;
    for (UINT item : kEditingItems) EnableMenuItem(menu, item, MF_BYCOMMAND | editing);
}

void MainWindow::ToggleRates()
{
    showRates_ = !showRates_;
    if (!showRates_) rates_.Clear();  // turned on again, they start afresh
    HMENU menu = menuBar_ ? reinterpret_cast<HMENU>(SendMessageW(menuBar_, SHCMBM_GETSUBMENU, 0, kCmdMenuBarPopup))
                          : nullptr;
    if (menu) CheckMenuItem(menu, kCmdShowRates, MF_BYCOMMAND | (showRates_ ? MF_CHECKED : MF_UNCHECKED));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Every editing command runs through a GraphEditor made for it alone; the
// operations tell their own failures, so only InsertHere's result is read.
LRESULT MainWindow::OnEditCommand(UINT id, UINT, LPARAM)
{
    if (ReadOnly() && IsEditingCommand(id)) return 0;  // greyed: an attached graph is only shown
    GraphEditor editor(instance_, hwnd_, graph_);
    if (id >= kCtxConnectFirst && id < kCtxConnectFirst + kCachedPins) {
        if (IPin* pin = cachedPins_[id - kCtxConnectFirst].get()) editor.ConnectPin(pin, false);
        RefreshView();
        return 0;
    }
    if (id >= kCtxRenderFirst && id < kCtxRenderFirst + kCachedPins) {
        if (IPin* pin = cachedPins_[id - kCtxRenderFirst].get()) editor.RenderPin(pin);
        RefreshView();
        return 0;
    }
    switch (id) {
    case kCtxShowInfo:
        if (selectedNode_) ShowFilterInfo(instance_, hwnd_, selectedNode_->filter.get());
        return 0;
    case kCtxRemove:
        RemoveSelected();
        RefreshView();
        return 0;
    case kCtxInsert:
        if (selectedNode_) {
            editor.InsertAfter(selectedNode_->filter.get());
        } else if (selectedConnection_) {
            const HRESULT hr = editor.InsertHere(selectedConnection_->outputPin.get());
            if (FAILED(hr) && hr != E_ABORT) MessageBoxW(hwnd_, u"Reconnect failed", u"Insert", MB_OK);
        }
        RefreshView();
        return 0;
    case kCtxDisconnectPins:
        if (!selectedNode_) return 0;  // nothing changed, nothing to repaint
        editor.DisconnectPins(selectedNode_->filter.get());
        RefreshView();
        return 0;
    case kCmdInsertFilter:
        editor.InsertFilter();
        break;
    case kCmdConnectPin:
        editor.ConnectChosenPin(false);
        break;
    case kCmdRenderPin:
        editor.RenderChosenPin();
        break;
    case kCmdConnectDirect:
        editor.ConnectChosenPin(true);
        break;
    default:
        return 1;
    }
    RefreshView();
    return 0;
}

void MainWindow::RemoveSelected()
{
    if (!graph_) return;
    if (selectedNode_) {
        if (FAILED(graph_->RemoveFilter(selectedNode_->filter.get())))
            MessageBoxW(hwnd_, u"Filter could not be removed", u"Remove", MB_OK);
        return;
    }
    if (!selectedConnection_) return;
    if (FAILED(graph_->Disconnect(selectedConnection_->outputPin.get()))) {
        MessageBoxW(hwnd_, u"Could not disconnect", u"Disconnect", MB_OK);
        return;
    }
    (void)graph_->Disconnect(selectedConnection_->inputPin.get());
}

} // namespace corvane
