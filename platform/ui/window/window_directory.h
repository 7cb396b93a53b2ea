// The directory of top-level windows shared by the processes of one user on
// one display, so that FindWindowW sees the windows of other programs and a
// second instance can bring the first to the front.
//
// Each process that has top-level application windows keeps one file in
// $XDG_RUNTIME_DIR/corvane/windows-<display>/ (else
// /tmp/corvane-<uid>/windows-<display>/) named after its process id, listing
// its windows (handle, class, title), rewritten atomically on every change,
// and listens on a datagram socket beside it. A window of another process is
// known here by a remote handle (bit 1 set) that only SetForegroundWindow
// accepts: it sends "come to the front" to the owner, whose listener thread
// posts it to the window's queue. Files of processes that are gone are
// ignored and removed.
//
// The directory's lock is a leaf: it is taken with or without
// TheWindows().lock, and nothing else is taken while it is held.
#pragma once

#include <platform/types.h>

namespace platform::ui {

// Rewrites this process's entry from the present top-level windows (no lock
// held by the caller).
void PublishWindows();
// Finds a window of another process; null when there is none.
HWND FindRemoteWindow(LPCWSTR className, LPCWSTR title);
bool IsRemoteHandle(HWND hwnd);
// Asks the owning process to bring the window to the front (with its last
// popup when withPopup). False when the process is gone.
bool BringRemoteToFront(HWND hwnd, bool withPopup);

// The message the listener posts to a window asked to come to the front;
// wParam is 1 to bring its last popup too. Handled inside DispatchMessageW's
// caller through the window system, never seen by window procedures.
constexpr unsigned kComeToFrontMessage = 0x0000C0DE;

}  // namespace platform::ui
