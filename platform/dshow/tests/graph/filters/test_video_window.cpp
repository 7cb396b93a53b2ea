/*
 * Keeps the visibility, owner and rectangle given to the test window and returns them under one
 * lock, without touching a real window.
 */
#include "test_video_window.h"

namespace graphtest {

HRESULT TestVideoWindow::put_Visible(LONG Visible)
{
    std::lock_guard guard(lock_);
    visible_ = Visible;
    return S_OK;
}

HRESULT TestVideoWindow::get_Visible(LONG* pVisible)
{
    if (!pVisible) return E_POINTER;
    std::lock_guard guard(lock_);
    *pVisible = visible_;
    return S_OK;
}

HRESULT TestVideoWindow::put_Owner(OAHWND Owner)
{
    std::lock_guard guard(lock_);
    windowOwner_ = Owner;
    return S_OK;
}

HRESULT TestVideoWindow::get_Owner(OAHWND* Owner)
{
    if (!Owner) return E_POINTER;
    std::lock_guard guard(lock_);
    *Owner = windowOwner_;
    return S_OK;
}

HRESULT TestVideoWindow::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height)
{
    std::lock_guard guard(lock_);
    // Stored as edges, not sizes: left 10, top 20, width 300, height 200 become {10, 20, 310,
    // 220}, and GetWindowPosition subtracts to get 300 and 200 back.
    position_ = {Left, Top, Left + Width, Top + Height};
    return S_OK;
}

HRESULT TestVideoWindow::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight)
{
    // All four pointers are checked before the first write, so a refused call changes none of
    // them.
    if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
    std::lock_guard guard(lock_);
    *pLeft = position_.left;
    *pTop = position_.top;
    *pWidth = position_.right - position_.left;
    *pHeight = position_.bottom - position_.top;
    return S_OK;
}

} // namespace graphtest
