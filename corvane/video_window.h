// The separate top-level "Video Window" that the graph's video renderer is
// attached to. Its menu bar (110) sends Run, Pause and Stop on to the main
// window, and its left button ("Show Graph") brings the main window forward.
// Created by the main window's PrepareVideoWindow before the first start of
// the graph; its class is registered at program start.
#pragma once

#include "window.h"

namespace corvane {

class VideoWindow : public Window {
public:
    explicit VideoWindow(HINSTANCE instance);

    LRESULT OnCommand(UINT id, UINT code, LPARAM control) override;
    UINT MenuBarId() const override;

    void SetOwner(HWND owner) { owner_ = owner; }
    HWND Owner() const { return owner_; }

private:
    HWND owner_ = nullptr;
};

} // namespace corvane
