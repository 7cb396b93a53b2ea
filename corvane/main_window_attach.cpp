// The main window attached to another program's graph: attaching and
// detaching, the once-a-second poll, Run/Pause/Stop on the other program, and
// the status line that names it.
#include "attach_dialog.h"
#include "main_window.h"

#include <mediatype/hresult_text.h>

namespace corvane {

namespace {

constexpr COLORREF kStatusBack = RGB(232, 232, 232);
constexpr COLORREF kStatusText = RGB(48, 48, 48);

std::u16string StateText(FILTER_STATE state)
{
    switch (state) {
    case State_Running:
        return u"running";
    case State_Paused:
        return u"paused";
    default:
        return u"stopped";
    }
}

} // namespace

void MainWindow::ChooseAndAttach()
{
    const std::string address = ChoosePublishedGraph(instance_, hwnd_, OtherProgramsGraphs());
    // An empty address means that no graph was chosen, and the current one stays.
    if (!address.empty()) AttachTo(address);
}

bool MainWindow::AttachTo(const std::string& address)
{
    std::string error;
    // The new view is made before the window's own graph is touched, so a failure leaves that
    // graph running as it was.
    std::unique_ptr<AttachedView> view = AttachedView::Attach(address, &error);
    if (!view) {
        MessageBoxW(hwnd_, graphfile::Utf16("Cannot attach to " + address + ": " + error).c_str(), u"Attach",
                    MB_OK);
        return false;
    }
    SetVideoOwner(graph_, nullptr); // the window's own graph ends here, as on "New"
    StopGraph(graph_);
    if (IsWindow(video_.Handle())) ShowWindow(video_.Handle(), SW_HIDE);
    // Only now may graph_ be replaced: releasing the video and stopping above had to act on the
    // old graph. The rates are cleared as well, because figures from one graph mean nothing on
    // another.
    attached_ = std::move(view);
    graph_ = attached_->Mirror();
    rates_.Clear();
    rates_.SetCounters(attached_->Counters());
    RefreshView();
    UpdateGraphFileItems();
    return true;
}

void MainWindow::Detach()
{
    // From here ViewState answers for the window's own graph, and UpdateGraphFileItems below sees
    // the window as no longer attached.
    attached_.reset();
    NewGraph(graph_);
    rates_.Clear();
    rates_.SetCounters(counters_);
    RefreshView();
    UpdateGraphFileItems();
}

FILTER_STATE MainWindow::ViewState() const
{
    return attached_ ? attached_->State() : GetGraphState(graph_);
}

std::u16string MainWindow::StatusText() const
{
    if (!attached_) return {};
    return u"Attached to " + attached_->Label() + u": " + StateText(attached_->State());
}

void MainWindow::PollAttached()
{
    std::string error;
    switch (attached_->Refresh(&error)) {
    case AttachedView::Poll::kSame:
        break;
    case AttachedView::Poll::kChanged:
        graph_ = attached_->Mirror();
        RefreshView();
        break;
    case AttachedView::Poll::kGone:
        // The text is built before EndAttachment runs, while attached_ can still give its label.
        // Afterwards attached_ is null, so both ending cases return instead of going on.
        EndAttachment(attached_->Label() + u" has ended.");
        return;
    case AttachedView::Poll::kFailed:
        EndAttachment(attached_->Label() + u" does not answer: " + graphfile::Utf16(error));
        return;
    }
    InvalidateRect(hwnd_, nullptr, TRUE); // the status line's state
}

void MainWindow::EndAttachment(const std::u16string& why)
{
    Detach();
    MessageBoxW(hwnd_, why.c_str(), u"Attach", MB_OK);
}

void MainWindow::ControlAttached(const std::string& state, const char16_t* caption)
{
    HRESULT hr = S_OK;
    std::string error;
    const bool made = attached_->Control(state, &hr, &error);
    // Two kinds of failure are kept apart: made is false when the request itself did not get
    // through, while a failed hr is the other program's refusal of a request that did.
    if (!made && attached_->Gone()) return EndAttachment(attached_->Label() + u" has ended.");
    // Takes the rates off the lines at once instead of at the next timer tick.
    if (attached_->State() == State_Stopped) DropRates();
    InvalidateRect(hwnd_, nullptr, TRUE);
    std::u16string failure;
    if (!made)
        failure = graphfile::Utf16(error);
    else if (FAILED(hr))
        failure = attached_->Label() + u" refused: " + graphfile::Utf16(mediatype::HResultText(hr));
    // Told last: the rate timer ticks inside the box and may detach.
    if (!failure.empty()) MessageBoxW(hwnd_, failure.c_str(), caption, MB_OK);
}

LONG MainWindow::StatusLineHeight(HDC dc)
{
    // The height of 7-point text plus 3 pixels above and below. At 96 dots per inch, 7 * 96 / 72
    // rounds to 9, which gives 15. OnPaint takes the same height off the layout area, so the two
    // must agree.
    return MulDiv(7, GetDeviceCaps(dc, LOGPIXELSY), 72) + 6;
}

void MainWindow::PaintStatusLine(HDC dc) const
{
    RECT line{};
    GetClientRect(hwnd_, &line);
    line.top = line.bottom - StatusLineHeight(dc);
    HBRUSH back = CreateSolidBrush(kStatusBack);
    FillRect(dc, &line, back);
    DeleteObject(back);

    LOGFONTW small{};
    // A negative height asks for the character height without internal leading, -9 at 96 dots per
    // inch.
    small.lfHeight = -MulDiv(7, GetDeviceCaps(dc, LOGPIXELSY), 72);
    HFONT font = CreateFontIndirectW(&small);
    HGDIOBJ previousFont = SelectObject(dc, font);
    const COLORREF previousColour = SetTextColor(dc, kStatusText);
    // Transparent text leaves the filled background showing between the letters.
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const std::u16string text = StatusText();
    // Clipped to the line's rectangle, so a long label is cut at the window's edge.
    ExtTextOutW(dc, line.left + 3, line.top + 3, ETO_CLIPPED, &line, text.c_str(), UINT(text.size()),
                nullptr);
    SetBkMode(dc, previousMode);
    SetTextColor(dc, previousColour);
    // The font must be out of the DC before it can be deleted.
    SelectObject(dc, previousFont);
    DeleteObject(font);
}

} // namespace corvane
