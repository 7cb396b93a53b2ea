#include "screen/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <unordered_map>

namespace platform::screen {

namespace {

constexpr int kTapMs = 20; // between down and up of a tap
constexpr int kDoubleTapGapMs = 100;
constexpr int kDragStepMs = 10;
constexpr int kDefaultDragMs = 200;
constexpr long kMaxMs = 3600000; // what one line may ask for: an hour
constexpr long kMaxCoordinate = 1000000;

std::string Upper(std::string s)
{
    // The cast is needed because toupper is undefined for negative values, which UTF-8 bytes have
    // where char is signed.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A whole number of at most `most` in size.
bool ParseNumber(const std::string& word, long most, long* value)
{
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE || v < -most || v > most) return false;
    *value = v;
    return true;
}

bool ParseInt(const std::string& word, int* value)
{
    long v = 0;
    if (!ParseNumber(word, kMaxCoordinate, &v)) return false;
    *value = int(v);
    return true;
}

// The drag's step count: one about every kDragStepMs.
int DragSteps(int ms)
{
    return std::max(1, ms / kDragStepMs);
}

// Appends the UTF-16 code units of UTF-8 text; false on a malformed sequence.
bool AppendUtf16(const std::string& utf8, std::vector<char16_t>* out)
{
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The high bits of the lead byte tell how many bytes follow: 0xC3 >> 5 is 6, so one does.
        // A stray continuation byte such as 0x80 matches no pattern and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) + 1 > utf8.size()) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three extra
        // bytes. For C3 A9 this is 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
        char32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(utf8[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        i += size_t(extra) + 1;
        if (code >= 0x10000) {
            // Splits the code into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
            // bits give 0xD83D and whose low ten bits give 0xDE00.
            out->push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            out->push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out->push_back(char16_t(code));
        }
    }
    return true;
}

class Builder {
public:
    explicit Builder(std::vector<ScriptStep>* steps) : steps_(steps) {}
    void Wait(int ms)
    {
        if (ms > 0) steps_->push_back(ScriptStep{ScriptStep::Kind::Wait, ms, {}, 0, 0, {}});
    }
    void Event(InputKind kind, int x = 0, int y = 0, uint32_t key = 0)
    {
        steps_->push_back(ScriptStep{ScriptStep::Kind::Event, 0, InputEvent{kind, x, y, key}, 0, 0, {}});
    }
    void Tap(int x, int y)
    {
        Event(InputKind::StylusDown, x, y);
        Wait(kTapMs);
        Event(InputKind::StylusUp, x, y);
    }
    void Drag(int x1, int y1, int x2, int y2, int ms)
    {
        ScriptStep drag{ScriptStep::Kind::Drag, ms, InputEvent{InputKind::StylusDown, x1, y1, 0}, x2, y2, {}};
        steps_->push_back(std::move(drag));
    }
    void Snapshot(std::string path)
    {
        steps_->push_back(ScriptStep{ScriptStep::Kind::Snapshot, 0, {}, 0, 0, std::move(path)});
    }

private:
    std::vector<ScriptStep>* steps_;
};

// One line's command; error set on failure.
bool ParseLine(const std::string& line, Builder& out, std::string* error)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    command = Upper(command);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    std::vector<int> n(words.size());
    bool tooLong = false;
    // The words as numbers: coordinates, and at `duration` (if any) a
    // duration of 0 to kMaxMs.
    auto numbers = [&](size_t least, size_t most, size_t duration = std::string::npos) {
        if (words.size() < least || words.size() > most) return false;
        for (size_t i = 0; i < words.size(); ++i) {
            if (i != duration) {
                if (!ParseInt(words[i], &n[i])) return false;
                continue;
            }
            long ms = 0;
            if (!ParseNumber(words[i], LONG_MAX, &ms) || ms < 0) return false;
            if (ms > kMaxMs) return !(tooLong = true);
            n[i] = int(ms);
        }
        return true;
    };
    auto key = [&](InputKind kind, bool both) {
        uint32_t vk = words.size() == 1 ? VirtualKeyFromName(words[0]) : 0;
        if (!vk) return false;
        out.Event(both ? InputKind::KeyDown : kind, 0, 0, vk);
        if (both) out.Event(InputKind::KeyUp, 0, 0, vk);
        return true;
    };
    bool ok = false;
    if (command == "WAIT") {
        ok = numbers(1, 1, 0);
        if (ok) out.Wait(n[0]);
    } else if (command == "TAP" || command == "DTAP") {
        ok = numbers(2, 2);
        if (ok) out.Tap(n[0], n[1]);
        if (ok && command == "DTAP") {
            out.Wait(kDoubleTapGapMs);
            out.Tap(n[0], n[1]);
        }
    } else if (command == "HOLD") {
        ok = numbers(3, 3, 2);
        if (ok) {
            out.Event(InputKind::StylusDown, n[0], n[1]);
            out.Wait(n[2]);
            out.Event(InputKind::StylusUp, n[0], n[1]);
        }
    } else if (command == "DRAG") {
        ok = numbers(4, 5, 4);
        if (ok) out.Drag(n[0], n[1], n[2], n[3], words.size() == 5 ? n[4] : kDefaultDragMs);
    } else if (command == "DOWN" || command == "MOVE" || command == "UP" || command == "RCLICK") {
        ok = numbers(2, 2);
        InputKind kind = command == "DOWN"   ? InputKind::StylusDown
                         : command == "MOVE" ? InputKind::StylusMove
                         : command == "UP"   ? InputKind::StylusUp
                                             : InputKind::RightClick;
        if (ok) out.Event(kind, n[0], n[1]);
    } else if (command == "KEY") {
        ok = key(InputKind::KeyDown, true);
    } else if (command == "KEYDOWN" || command == "KEYUP") {
        ok = key(command == "KEYDOWN" ? InputKind::KeyDown : InputKind::KeyUp, false);
    } else if (command == "TEXT") {
        size_t start = line.find_first_not_of(" \t", line.find_first_not_of(" \t") + 4);
        std::vector<char16_t> units;
        ok = start != std::string::npos && AppendUtf16(line.substr(start), &units);
        for (char16_t u : units)
            out.Event(InputKind::Char, 0, 0, u);
    } else if (command == "SNAPSHOT") {
        ok = words.size() == 1;
        if (ok) out.Snapshot(words[0]);
    } else if (command == "EXIT") {
        ok = words.empty();
        if (ok) out.Event(InputKind::Quit);
    } else {
        *error = "unknown command '" + command + "'";
        return false;
    }
    if (tooLong)
        *error = "'" + command + "' asks for more than an hour";
    else if (!ok)
        *error = "bad arguments to '" + command + "'";
    return ok;
}

} // namespace

uint32_t VirtualKeyFromName(const std::string& name)
{
    static const std::unordered_map<std::string, uint32_t> names = {
        {"RETURN", 0x0D}, {"ENTER", 0x0D}, {"ESCAPE", 0x1B}, {"ESC", 0x1B},  {"UP", 0x26},
        {"DOWN", 0x28},   {"LEFT", 0x25},  {"RIGHT", 0x27},  {"BACK", 0x08}, {"BACKSPACE", 0x08},
        {"TAB", 0x09},    {"SPACE", 0x20}, {"DELETE", 0x2E}, {"HOME", 0x24}, {"END", 0x23},
        {"PRIOR", 0x21},  {"NEXT", 0x22},  {"THOME", 0x5B}, {"WIN", 0x5B},
    };
    std::string upper = Upper(name);
    if (upper.size() == 1 && std::isalnum(static_cast<unsigned char>(upper[0]))) return uint32_t(upper[0]);
    if (auto it = names.find(upper); it != names.end()) return it->second;
    if (upper.size() >= 2 && upper[0] == 'F') {
        int f = 0;
        if (ParseInt(upper.substr(1), &f) && f >= 1 && f <= 12) return uint32_t(0x70 + f - 1);
    }
    int code = 0;
    if (std::isdigit(static_cast<unsigned char>(upper[0])) && ParseInt(name, &code) && code > 0 && code < 256)
        return uint32_t(code);
    return 0;
}

bool ParseInputScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error)
{
    std::istringstream in(text);
    Builder builder(steps);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string why;
        const size_t before = steps->size();
        if (!ParseLine(line, builder, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            steps->clear();
            return false;
        }
        // A line's input waits for the program to have handled what came before;
        // the events within one line (a tap's press and lift, a double tap) keep
        // their own timing.
        if (steps->size() > before && (*steps)[before].kind != ScriptStep::Kind::Wait)
            (*steps)[before].settle = true;
    }
    return true;
}

// The thread starts inside the initializer list. This works only because thread_ is declared last:
// the steps, actions, mutex, condition and stop flag that Run uses exist by then.
ScriptPlayer::ScriptPlayer(std::vector<ScriptStep> steps, Actions actions)
    : steps_(std::move(steps)), actions_(std::move(actions)), thread_([this] { Run(); })
{
}

ScriptPlayer::~ScriptPlayer()
{
    {
        // Setting the flag under the mutex keeps the notification from falling between Run's test
        // of it and its sleep, where it would be lost.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    Join();
}

void ScriptPlayer::Join()
{
    // The test lets the destructor run after an explicit Join, when there is no thread left to
    // join.
    if (thread_.joinable()) thread_.join();
}

bool ScriptCursor::Next(ScriptStep* step)
{
    while (index_ < steps_.size()) {
        const ScriptStep& at = steps_[index_];
        if (at.kind != ScriptStep::Kind::Drag) {
            *step = at;
            ++index_;
            return true;
        }
        const int steps = DragSteps(at.ms);
        const int phase = phase_++;
        if (phase == 2 * steps + 1) { // the lift ends the drag
            ++index_;
            phase_ = 0;
        }
        const int x1 = at.event.x, y1 = at.event.y;
        step->kind = ScriptStep::Kind::Event;
        step->settle = phase == 0 && at.settle;
        if (phase == 0) {
            step->event = InputEvent{InputKind::StylusDown, x1, y1, 0};
        } else if (phase == 2 * steps + 1) {
            step->event = InputEvent{InputKind::StylusUp, at.toX, at.toY, 0};
        } else if (phase % 2) {
            if (at.ms / steps == 0) continue; // no wait between moves of a drag shorter than a step
            step->kind = ScriptStep::Kind::Wait;
            step->ms = at.ms / steps;
        } else {
            const int i = phase / 2;
            // In 64 bits: coordinates of a million times a step count of 360000.
            step->event = InputEvent{InputKind::StylusMove, int(x1 + int64_t(at.toX - x1) * i / steps),
                                     int(y1 + int64_t(at.toY - y1) * i / steps), 0};
        }
        return true;
    }
    return false;
}

void ScriptPlayer::Run()
{
    ScriptCursor cursor(steps_);
    for (ScriptStep step; cursor.Next(&step);) {
        if (step.settle && actions_.settle) actions_.settle();
        switch (step.kind) {
        case ScriptStep::Kind::Wait: {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, std::chrono::milliseconds(step.ms), [this] { return stop_; })) return;
            break;
        }
        case ScriptStep::Kind::Event:
            actions_.inject(step.event);
            break;
        case ScriptStep::Kind::Snapshot:
            actions_.snapshot(step.path);
            break;
        case ScriptStep::Kind::Drag: // the cursor plays it out
            break;
        }
        std::lock_guard lock(mutex_);
        if (stop_) return;
    }
}

} // namespace platform::screen
