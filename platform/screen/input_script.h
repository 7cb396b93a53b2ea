// Input scripts: scripted stylus and key input for runs without a person,
// named by CORVANE_INPUT_SCRIPT and played by the screen from the first time
// the program waits for input, in order and in real time.
//
// One command a line; blank lines and lines starting with '#' are ignored.
// Coordinates are screen pixels, durations milliseconds.
//
//   wait MS                  do nothing for MS
//   tap X Y                  stylus down and up at (X, Y)
//   dtap X Y                 two taps 100 ms apart (a double tap)
//   hold X Y MS              stylus down, held still for MS, up (tap and hold)
//   drag X1 Y1 X2 Y2 [MS]    down at the first point, moves in steps of about
//                            10 ms to the second over MS (default 200), up;
//                            the moves are made as the drag is played, so a
//                            long drag costs no more memory than a short one
//   down X Y | move X Y | up X Y
//                            one stylus event
//   rclick X Y               a right click (context menu) at (X, Y)
//   key NAME                 key down and up; NAME is a letter or digit, a
//                            virtual-key number (0x0D, 13) or one of RETURN
//                            ENTER ESCAPE ESC UP DOWN LEFT RIGHT BACK TAB
//                            SPACE DELETE HOME END PRIOR NEXT F1 .. F12, THOME
//                            (or WIN: the device's Home key)
//   keydown NAME | keyup NAME
//                            keys only: no characters come with them
//   text STRING              the rest of the line as characters (UTF-8)
//   snapshot PATH            the last presented frame to a PNG file
//   exit                     posts Quit: the program ends its message loop
//
// Each line's input (and snapshot) is played only once the program has
// handled the input of the lines before it: the user-interface thread has
// taken every injected event and waits for more, with nothing left to
// present. A wait is therefore a least time, however slow the machine; a
// program that stays busy holds a line back for kSettleLimitMs at most.
//
// A duration is at most an hour (3600000 ms), a coordinate at most 1000000 in
// size. A script with an error is not played at all; the error is reported
// once on stderr with its line number.
#pragma once

#include "screen/presenter.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::screen {

struct ScriptStep {
    enum class Kind { Wait, Event, Snapshot, Drag };
    Kind kind = Kind::Wait;
    int ms = 0;           // Wait; Drag: how long it takes
    InputEvent event;     // Event; Drag: its first point
    int toX = 0, toY = 0; // Drag: its last point
    std::string path;     // Snapshot
    bool settle = false;  // the first step of a line: played once the program has handled the input before it
};

// Reads the script's text into steps: taps and holds become their few events
// and waits, a drag stays one step. False with error set to "line N: ..." on
// a bad line.
bool ParseInputScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error);

inline constexpr int kSettleLimitMs = 10000;

// Walks steps as they are played: every step as it is, except a Drag, which
// gives its press, then a wait and a move for each of its steps, then its
// lift, one at a time. So what a script holds in memory follows its text.
class ScriptCursor {
public:
    explicit ScriptCursor(const std::vector<ScriptStep>& steps) : steps_(steps) {}
    // The next Wait, Event or Snapshot; false at the end.
    bool Next(ScriptStep* step);

private:
    const std::vector<ScriptStep>& steps_;
    size_t index_ = 0;
    int phase_ = 0; // within a Drag: 0 the press, 2i-1 the wait and 2i the move of step i, then the lift
};

// The virtual-key code of a key name as the script accepts it; 0 if unknown.
uint32_t VirtualKeyFromName(const std::string& name);

// Plays steps on a thread of its own. The destructor stops a script that is
// still playing (a wait ends at once) and joins the thread.
class ScriptPlayer {
public:
    struct Actions {
        std::function<void(const InputEvent&)> inject;
        std::function<bool(const std::string&)> snapshot;
        // Returns once the program has handled the input given so far (or
        // after a limit); may be empty.
        std::function<void()> settle;
    };
    ScriptPlayer(std::vector<ScriptStep> steps, Actions actions);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Waits until every step has been played (tests).
    void Join();

private:
    void Run();

    std::vector<ScriptStep> steps_;
    Actions actions_;
    // Guards stop_; waits sleep on wake_ so that the destructor ends them.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace platform::screen
