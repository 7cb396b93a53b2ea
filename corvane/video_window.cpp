/*
 * Passes playback commands from its menu bar to the owner window, brings that window forward on
 * request and leaves other commands to Window.
 */
#include "video_window.h"

#include "resources.h"

namespace corvane {

namespace {
// {018B2A52-CA8E-4D79-A8C5-50B89BC3FBC3}
constexpr GUID kVideoWindowClass = {0x018B2A52, 0xCA8E, 0x4D79, {0xA8, 0xC5, 0x50, 0xB8, 0x9B, 0xC3, 0xFB, 0xC3}};
} // namespace

VideoWindow::VideoWindow(HINSTANCE instance) : Window(instance, kVideoWindowClass) { title_ = u"Video Window"; }

UINT VideoWindow::MenuBarId() const { return kMenuBarVideo; }

LRESULT VideoWindow::OnCommand(UINT id, UINT code, LPARAM control)
{
    switch (id) {
    case kCmdRun:
    case kCmdPause:
    case kCmdStop:
        // The owner's result is handed back unchanged, so a zero from it also ends the message in
        // Window::HandleMessage.
        return SendMessageW(owner_, WM_COMMAND, MAKEWPARAM(id, code), control);
    case kCmdShowVideo:  // this window's "Show Graph" button
        SetForegroundWindow(owner_);
        return 0;
    default:
        return Window::OnCommand(id, code, control);
    }
}

} // namespace corvane
