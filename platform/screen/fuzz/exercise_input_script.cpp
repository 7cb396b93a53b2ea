#include "exercise_input_script.h"

#include "screen/input_script.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace platform::screen::fuzz {
namespace {

constexpr int kHourMs = 3600000;

void Require(bool rule)
{
    if (!rule) std::abort();
}

// A drag walks from its press to its lift at its last point, through moves
// that stay between its two points.
void CheckDragEvent(const ScriptStep& drag, const InputEvent& e)
{
    auto between = [](int v, int a, int b) { return (a <= b) ? (a <= v && v <= b) : (b <= v && v <= a); };
    Require(between(e.x, drag.event.x, drag.toX) && between(e.y, drag.event.y, drag.toY));
}

} // namespace

void ExerciseInputScript(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseInputScript(text, &steps, &error)) {
        Require(steps.empty() && error.rfind("line ", 0) == 0);
        return;
    }
    for (const ScriptStep& step : steps)
        Require(step.kind != ScriptStep::Kind::Drag || (step.ms >= 0 && step.ms <= kHourMs));

    ScriptCursor cursor(steps);
    ScriptStep step;
    for (size_t walked = 0; walked < kMaxWalkedSteps && cursor.Next(&step); ++walked) {
        switch (step.kind) {
        case ScriptStep::Kind::Wait:
            Require(step.ms > 0 && step.ms <= kHourMs);
            break;
        case ScriptStep::Kind::Event:
            Require(step.event.kind >= InputKind::StylusDown && step.event.kind <= InputKind::Quit);
            break;
        case ScriptStep::Kind::Snapshot:
            Require(!step.path.empty());
            break;
        case ScriptStep::Kind::Drag:
            std::abort(); // the cursor plays a drag out, it never hands one on
        }
    }

    // Each drag of the script, walked on its own, ends where it says.
    for (const ScriptStep& drag : steps) {
        if (drag.kind != ScriptStep::Kind::Drag) continue;
        const std::vector<ScriptStep> one{drag};
        ScriptCursor walk(one);
        ScriptStep last;
        bool first = true;
        for (size_t walked = 0; walked < kMaxWalkedSteps && walk.Next(&step); ++walked) {
            if (step.kind != ScriptStep::Kind::Event) continue;
            Require(first == (step.event.kind == InputKind::StylusDown));
            CheckDragEvent(drag, step.event);
            first = false;
            last = step;
        }
        if (!walk.Next(&step))
            Require(last.event.kind == InputKind::StylusUp && last.event.x == drag.toX &&
                    last.event.y == drag.toY);
    }
}

} // namespace platform::screen::fuzz
