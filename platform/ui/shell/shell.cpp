// The shell's dialog sizing, the tap-and-hold recogniser and the small
// activation and setting handlers.
#include "ui/window/builtin.h"
#include "ui/window/input.h"
#include "ui/window/message_queue.h"

#include <platform/kernel.h>
#include <platform/shell.h>

#include <cstdlib>

using namespace platform;
using namespace platform::ui;

namespace {

constexpr int kHoldMs = 500;
constexpr int kHoldSlop = 5;  // pixels the stylus may wander during a hold

// Waits for the stylus to stay down and still for the hold time. What it
// reads and does not keep goes back to the input, so a press that was not a
// hold continues as usual (moves, release).
bool WaitForHold(POINT down, int ms)
{
    std::vector<screen::InputEvent> seen;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    screen::InputEvent e;
    while (ReadRawInput(&e, deadline)) {
        seen.push_back(e);
        bool still = e.kind == screen::InputKind::StylusMove && std::abs(e.x - down.x) <= kHoldSlop &&
                     std::abs(e.y - down.y) <= kHoldSlop;
        if (!still) {
            UnreadInput(seen);
            return false;
        }
    }
    return true;
}

}  // namespace

PLATFORM_API DWORD SHRecognizeGesture(SHRGINFO* info)
{
    // 20 is the record's size on the device.
    if (!info || info->cbSize < 20) return 0;
    POINT p = info->ptDown;
    bool rightClick;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(info->hwndClient);
        if (!w || TheWindows().screenThread != CurrentThread()) return 0;
        POINT o = ClientOriginLocked(w);
        p = POINT{p.x + o.x, p.y + o.y};
        // A right click is a context-menu gesture at once; otherwise the
        // stylus must still be down.
        InputState& in = TheInputLocked();
        rightClick = in.rightClickPress;
        in.rightClickPress = false;
        if (!rightClick && !in.stylusDown) return 0;
    }
    if (!rightClick && !WaitForHold(p, (info->dwFlags & SHRG_LONGDELAY) ? 2 * kHoldMs : kHoldMs)) return 0;
    if (info->dwFlags & SHRG_NOTIFYPARENT) {
        HWND parent = GetParent(info->hwndClient);
        NMRGINFO nm{};
        nm.hdr = NMHDR{info->hwndClient, UINT_PTR(GetDlgCtrlID(info->hwndClient)), UINT(GN_CONTEXTMENU)};
        nm.ptAction = p;
        if (parent) SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, LPARAM(&nm));
    }
    return GN_CONTEXTMENU;
}

PLATFORM_API BOOL SHInitDialog(SHINITDLGINFO* info)
{
    if (!info || !(info->dwMask & SHIDIM_FLAGS) || !IsWindow(info->hDlg)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD flags = info->dwFlags;
    if (flags & SHIDIF_EMPTYMENU) {
        SHMENUBARINFO mb{};
        mb.cbSize = sizeof mb;
        mb.hwndParent = info->hDlg;
        mb.dwFlags = SHCMBF_EMPTYBAR;
        SHCreateMenuBar(&mb);
    }
    RECT area{};
    bool size = (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) != 0;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(info->hDlg);
        if (!w) return FALSE;
        w = TopLevelOfLocked(w);
        if (flags & SHIDIF_DONEBUTTON) {
            w->doneButton = true;
            TopBarChangedLocked();
        }
        if (size) {
            // Full screen: the caption lives in the top bar, there is no frame.
            w->style &= ~DWORD(WS_CAPTION | WS_BORDER | WS_DLGFRAME);
            area = WorkAreaLocked();
            if (w->menuBar && !(flags & SHIDIF_FULLSCREENNOMENUBAR)) area.bottom -= kMenuBarHeight;
        }
    }
    if (size) MoveWindow(info->hDlg, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    return TRUE;
}

PLATFORM_API BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags)
{
    if (!info) return FALSE;
    bool active = LOWORD(wParam) != WA_INACTIVE;
    if (!active) info->hwndLastFocus = GetFocus();
    info->fActive = active ? 1 : 0;
    return TRUE;
}

PLATFORM_API BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info)
{
    return info ? TRUE : FALSE;
}

PLATFORM_API BOOL SHInitExtraControls() { return TRUE; }

PLATFORM_API BOOL SHSipPreference(HWND hwnd, int request) { return TRUE; }
