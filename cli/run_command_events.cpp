// `corvane-cli run`: graph events as printed — their published names and what
// their parameters carry.
#include "run_command.h"

#include <mediatype/hresult_text.h>

#include <iterator>

namespace cli::run {

namespace {

struct EventName {
    LONG code;
    const char* name;
    bool resultInParam1;  // param1 carries an HRESULT
};

// The flag changes only how param1 is printed; which events end the run is decided by IsErrorEvent
// and Play. A code missing here is still printed, as a number.
constexpr EventName kEvents[] = {
    {EC_COMPLETE, "EC_COMPLETE", true},
    {EC_USERABORT, "EC_USERABORT", false},
    {EC_ERRORABORT, "EC_ERRORABORT", true},
    {EC_TIME, "EC_TIME", false},
    {EC_REPAINT, "EC_REPAINT", false},
    {EC_STREAM_ERROR_STOPPED, "EC_STREAM_ERROR_STOPPED", true},
    {EC_STREAM_ERROR_STILLPLAYING, "EC_STREAM_ERROR_STILLPLAYING", true},
    {EC_ERROR_STILLPLAYING, "EC_ERROR_STILLPLAYING", true},
    {EC_PALETTE_CHANGED, "EC_PALETTE_CHANGED", false},
    {EC_VIDEO_SIZE_CHANGED, "EC_VIDEO_SIZE_CHANGED", false},
    {EC_QUALITY_CHANGE, "EC_QUALITY_CHANGE", false},
    {EC_SHUTTING_DOWN, "EC_SHUTTING_DOWN", false},
    {EC_CLOCK_CHANGED, "EC_CLOCK_CHANGED", false},
    {EC_PAUSED, "EC_PAUSED", true},
    {EC_OPENING_FILE, "EC_OPENING_FILE", false},
    {EC_BUFFERING_DATA, "EC_BUFFERING_DATA", false},
    {EC_FULLSCREEN_LOST, "EC_FULLSCREEN_LOST", false},
    {EC_ACTIVATE, "EC_ACTIVATE", false},
    {EC_STEP_COMPLETE, "EC_STEP_COMPLETE", false},
};

const EventName* Find(LONG code)
{
    for (const EventName& e : kEvents)
        if (e.code == code) return &e;
    return nullptr;
}

// A negative value is sign-extended to 64 bits, so -1 gives 0x and sixteen f's: 18 characters and
// the terminator, which fit in text.
std::string Hex(LONG_PTR value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

std::string EventText(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    const EventName* known = Find(code);
    // With no table entry, EC_USER + 5 becomes "EC_USER+0x5", and a code below EC_USER is plain
    // hexadecimal.
    std::string text = known ? known->name : code >= EC_USER ? "EC_USER+" + Hex(code - EC_USER) : Hex(code);
    // A result is printed even when it is zero, since S_OK says something; other zero parameters
    // are left out, so a single value after the name can be param2.
    if (known && known->resultInParam1) {
        text += " " + mediatype::HResultText(HRESULT(param1));
    } else if (param1) {
        text += " " + Hex(param1);
    }
    // Pointers (a renderer's filter) mean nothing outside the process.
    if (param2 && code != EC_COMPLETE) text += " " + Hex(param2);
    return text;
}

// EC_COMPLETE carrying a failed result is not counted here; Play tests param1 for that itself. The
// STILLPLAYING events do count, so Play stops a graph that could go on.
bool IsErrorEvent(LONG code)
{
    return code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED || code == EC_STREAM_ERROR_STILLPLAYING ||
           code == EC_ERROR_STILLPLAYING;
}

} // namespace cli::run
