/*
 * Turns window messages into work on the graph, its model and the video window. A change only
 * marks the view stale through RefreshView; the next OnPaint rebuilds the model, drops the
 * pointers into it, lays it out and draws. The timer set in OnCreate and killed in OnDestroy polls
 * an attached graph first and then samples the rates.
 */
#include "main_window.h"

#include "graph_layout.h"
#include "graph_paint.h"
#include "resources.h"
#include "startup.h"

#include <platform/sync.h>

namespace corvane {

namespace {
// {9A4134AF-243F-4A88-A4E9-EBE39923C462}
constexpr GUID kMainWindowClass = {0x9A4134AF, 0x243F, 0x4A88, {0xA4, 0xE9, 0xEB, 0xE3, 0x99, 0x23, 0xC4, 0x62}};
constexpr int kMaxTitle = 64;
} // namespace

MainWindow::MainWindow(HINSTANCE instance) : TopWindow(instance, kMainWindowClass), video_(instance)
{
    char16_t title[kMaxTitle] = {};
    LoadStringW(instance, kStringTitle, title, kMaxTitle);
    title_ = title;
    NewGraph(graph_);
    video_.RegisterWindowClass();
}

MainWindow::~MainWindow()
{
    // False if the window was already destroyed, in which case OnDestroy has released the video
    // and stopped the graph.
    if (hwnd_ && IsWindow(hwnd_)) {
        SetVideoOwner(graph_, nullptr);
        StopGraph(graph_);
    }
}

UINT MainWindow::MenuBarId() const { return kMenuBarMain; }

LRESULT MainWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        RefreshView();
        break;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        OnPointer(message, wParam, lParam);
        break;
    case WM_TIMER:
        if (wParam == kRateTimer) {
            OnRateTimer();
            return 0;
        }
        break;
    default:
        break;
    }
    return TopWindow::HandleMessage(hwnd, message, wParam, lParam);
}

void MainWindow::OnPaint(HDC dc)
{
    if (relayout_ && graph_) {
        model_.RebuildModel(graph_.get());
        // These point into the rows and connections being replaced. A drag in progress is given up
        // too, since its source node no longer exists.
        selectedNode_ = nullptr;
        selectedConnection_ = nullptr;
        dropTarget_ = nullptr;
        dragging_ = false;
        RECT client{};
        GetClientRect(hwnd_, &client);
        if (attached_) client.bottom -= StatusLineHeight(dc);  // the graph is laid out above the status line
        LayoutGraph(model_, client.left, client.top, client.right, client.bottom, dc);
        relayout_ = false;
    }
    PaintFilters(model_, dc);
    PaintConnections(model_, dc);
    if (showRates_ && ViewState() != State_Stopped) PaintConnectionRates(model_, rates_, dc);
    if (dragging_) PaintDragFeedback(dc, selectedNode_, dropTarget_, bandStart_, bandEnd_);
    if (attached_) PaintStatusLine(dc);
}

void MainWindow::OnCreate()
{
    video_.SetOwner(hwnd_);
    EnsureCompanionFilters();
    TopWindow::OnCreate();
    UpdateGraphFileItems();  // the menu bar exists now
    SetTimer(hwnd_, kRateTimer, kRateTimerMs, nullptr);
}

void MainWindow::OnDestroy()
{
    KillTimer(hwnd_, kRateTimer);
    // The video lets go of its window before that window is destroyed, and the timer is already
    // dead, so no tick meets a half-closed graph.
    SetVideoOwner(graph_, nullptr);
    StopGraph(graph_);
    RefreshView();
    if (IsWindow(video_.Handle())) DestroyWindow(video_.Handle());
    TopWindow::OnDestroy();
}

void MainWindow::RefreshView()
{
    relayout_ = true;
    // Before the window exists only the flag is set, and the first paint does the rebuild.
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
    // A cached pin would otherwise hold a reference into a graph that may have been replaced.
    for (ComPtr<IPin>& pin : cachedPins_) pin.Reset();
}

void MainWindow::PrepareVideoWindow()
{
    if (GetGraphState(graph_) != State_Stopped) return;  // pause <-> run keeps the video where it is
    if (!IsWindow(video_.Handle())) video_.Create();
    ShowWindow(video_.Handle(), SW_SHOW);
    SetVideoOwner(graph_, video_.Handle());
    if (IsWindow(video_.Handle())) SetForegroundWindow(video_.Handle());
}

void MainWindow::OnRateTimer()
{
    // Detaching resets attached_ and installs a new graph, so the state is asked for afterwards
    // and attached_ is tested again before its clock is used.
    if (attached_) PollAttached();  // may detach
    if (ViewState() == State_Stopped) {
        DropRates();
        return;
    }
    if (!showRates_) return;
    // An attached graph's counters are timed by the other program's clock at their read.
    rates_.Sample(model_.connections, attached_ ? attached_->CountersTimeMs() : GetTickCount());
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void MainWindow::DropRates()
{
    // Tested before clearing, so ticks over a stopped graph with no rates left ask for no repaint
    // here.
    if (!rates_.Empty()) InvalidateRect(hwnd_, nullptr, TRUE);
    rates_.Clear();
}

void MainWindow::SetConnectionCounters(ConnectionCounters counters)
{
    // Kept as a copy besides the one moved into rates_, because Detach installs it again after an
    // attachment has replaced the counters.
    counters_ = counters;
    rates_.SetCounters(std::move(counters));
}

} // namespace corvane
