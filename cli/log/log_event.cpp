// ParseLogLine: the monitor's line forms, matched from the left.
#include "log_event.h"

#include <charconv>

namespace corvane_log {
namespace {

// A cursor over the text that takes expected pieces off its front.
struct Cursor {
    // What is still unread, as a view into the caller's line. Copying a Cursor is cheap, so the
    // parsers take it by value and leave the caller's position where it was.
    std::string_view rest;

    // A mismatch leaves rest untouched, which lets callers try one form after another on the same
    // cursor.
    bool Take(std::string_view piece)
    {
        if (!rest.starts_with(piece)) return false;
        rest.remove_prefix(piece.size());
        return true;
    }
    template <class Int>
    bool Number(Int* value)
    {
        // from_chars accepts a leading minus but neither a plus nor blanks, and reports a value
        // too large for Int as an error, so an overlong number fails the form instead of wrapping.
        const char* end = rest.data() + rest.size();
        auto [ptr, ec] = std::from_chars(rest.data(), end, *value);
        if (ec != std::errc() || ptr == rest.data()) return false;
        rest.remove_prefix(static_cast<size_t>(ptr - rest.data()));
        return true;
    }
    bool AtEnd() const { return rest.empty(); }
};

// Upper-case digits are refused: in "1C2A40 Run" the id would stop after "1", where a space is
// required, and the line stays Other.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool ParseSample(Cursor c, LogEvent* e)
{
    if (!c.Number(&e->length) || !c.Take(" bytes")) return false;
    e->discontinuity = c.Take("D");
    // Every path checks AtEnd, so trailing text such as "untimed!" rejects the line.
    if (c.Take(" untimed")) return c.AtEnd();
    e->timed = true;
    return c.Take(" time ") && c.Number(&e->start) && c.Take(" to ") && c.Number(&e->stop) && c.AtEnd();
}

// The forms that start with an instance id; false when the rest fits none.
bool ParseInstanceEvent(Cursor c, LogEvent* e)
{
    if (c.Take("CheckInputType: ")) {
        e->kind = EventKind::CheckInputType;
    } else if (c.Take("SetType (input):")) {
        e->kind = EventKind::SetTypeInput;
    } else if (c.Take("SetType (output):")) {
        e->kind = EventKind::SetTypeOutput;
    } else if (c.Take("Run")) {
        e->kind = EventKind::Run;
        return c.AtEnd();
    } else if (c.Take("Sample ")) {
        e->kind = EventKind::Sample;
        return ParseSample(c, e);
    } else if (c.Take("Late: ")) {
        e->kind = EventKind::Late;
        return c.Number(&e->value) && c.Take(" ms") && c.AtEnd();
    } else {
        return false;
    }
    // The type text is taken whole and unchecked; it may be empty.
    e->detail = c.rest;
    return true;
}

// Matched from the right, because a filter name may itself hold spaces. For "Filter  can't cue"
// the rest is just the suffix, which gives an empty name.
bool ParseFilterWaiting(std::string_view rest, LogEvent* e)
{
    for (auto [suffix, reason] : {std::pair{std::string_view(" not ready"), WaitReason::NotReady},
                                  std::pair{std::string_view(" can't cue"), WaitReason::CantCue}}) {
        if (rest.ends_with(suffix)) {
            e->detail = rest.substr(0, rest.size() - suffix.size());
            e->reason = reason;
            return true;
        }
    }
    return false;
}

void ParseText(std::string_view text, LogEvent* e)
{
    Cursor c{text};
    if (c.Take("GetState ")) {
        if (c.Number(&e->value) && c.AtEnd()) e->kind = EventKind::GetState;
        return;
    }
    if (c.Take("Filter ")) {
        if (ParseFilterWaiting(c.rest, e)) e->kind = EventKind::FilterWaiting;
        return;
    }
    size_t idLength = 0;
    while (idLength < text.size() && IsHexDigit(text[idLength])) ++idLength;
    if (idLength == 0 || idLength >= text.size() || text[idLength] != ' ') return;
    // Work on a copy: "Sample 4096 bytes time 0" has already set kind and length when it fails,
    // and none of that may reach the caller's event.
    LogEvent parsed = *e;
    if (!ParseInstanceEvent(Cursor{text.substr(idLength + 1)}, &parsed)) return;
    parsed.id = text.substr(0, idLength);
    *e = parsed;
}

}  // namespace

LogEvent ParseLogLine(std::string_view line)
{
    LogEvent e;
    e.text = line;
    Cursor c{line};
    int32_t ms = 0;
    // Both pieces must match before anything is stored. Otherwise the advanced cursor is dropped
    // and text remains the whole line.
    if (c.Number(&ms) && c.Take(": ")) {
        e.hasMs = true;
        e.ms = ms;
        e.text = c.rest;
    }
    ParseText(e.text, &e);
    return e;
}

const char* KindName(EventKind kind)
{
    switch (kind) {
    case EventKind::CheckInputType: return "check-input-type";
    case EventKind::SetTypeInput: return "set-type-input";
    case EventKind::SetTypeOutput: return "set-type-output";
    case EventKind::Run: return "run";
    case EventKind::GetState: return "get-state";
    case EventKind::FilterWaiting: return "filter-waiting";
    case EventKind::Sample: return "sample";
    case EventKind::Late: return "late";
    case EventKind::Other: return "other";
    }
    return "other";
}

}  // namespace corvane_log
