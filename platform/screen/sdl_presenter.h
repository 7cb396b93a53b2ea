// The SDL2 presenter: the device screen in a desktop window, scaled by a
// whole factor with nearest-neighbour pixels. The mouse is the stylus (left
// button: down, move, up; right button: a right click), keys arrive as
// virtual-key codes and typed text as characters, and the window's close
// button as Close. Made, presented to and waited on by the UI thread; Wake
// and Inject may come from any thread (they push an SDL event).
#pragma once

#include "screen/presenter.h"

#include <memory>
#include <string>

namespace platform::screen {

// Null with why set when SDL's video cannot start (no display, ...).
std::unique_ptr<Presenter> MakeSdlPresenter(int width, int height, int scale, std::string* why);

// The virtual-key code of an SDL key code; 0 for keys the device lacks.
uint32_t VirtualKeyFromSdl(int32_t sdlKey);

} // namespace platform::screen
