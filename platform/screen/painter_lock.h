// The painter lock: one mutex over the pixels of every surface (the screen's
// frame buffer and memory bitmaps) and all painter state (the GDI handle
// tables, DCs, the font cache). Every painter call takes it for its whole run;
// Screen::Present takes it while it copies the frame out.
//
// Order: it is a leaf. The window system may hold its own locks when it calls
// the painter, but nothing that takes another lock is called while this one is
// held, and it is never held while a presenter shows a frame.
#pragma once

#include <mutex>

namespace platform::screen {

std::mutex& PainterLock();

} // namespace platform::screen
