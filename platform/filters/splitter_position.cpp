/*
 * Keeps the playing segment and computes the new one for a seek request. Apply checks the flags,
 * works on a copy of the segment under the lock and stores it only when the result is valid, so a
 * refused request changes nothing. Limit and Clamp take no lock themselves: their callers hold the
 * mutex, which is not recursive.
 */
#include "splitter_position.h"

#include <algorithm>

namespace stockfilters {

void SplitterPosition::Reset(REFERENCE_TIME duration)
{
    std::lock_guard guard(lock_);
    duration_ = std::max<REFERENCE_TIME>(duration, 0);
    // Limit reads duration_, so the duration has to be stored first.
    segment_ = Segment{0, Limit(), 1.0};
}

REFERENCE_TIME SplitterPosition::Duration() const
{
    std::lock_guard guard(lock_);
    return duration_;
}

Segment SplitterPosition::Current() const
{
    std::lock_guard guard(lock_);
    return segment_;
}

// A file that does not tell its length plays to its end.
REFERENCE_TIME SplitterPosition::Limit() const
{
    return duration_ > 0 ? duration_ : INT64_MAX;
}

REFERENCE_TIME SplitterPosition::Clamp(REFERENCE_TIME t) const
{
    return std::clamp<REFERENCE_TIME>(t, 0, Limit());
}

namespace {

REFERENCE_TIME SaturatingAdd(REFERENCE_TIME a, REFERENCE_TIME b)
{
    REFERENCE_TIME sum;
    // Only operands of the same sign can overflow, so the sign of b tells which end was passed.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace

HRESULT SplitterPosition::Apply(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags,
                                REFERENCE_TIME now, bool& startMoved)
{
    startMoved = false;
    DWORD startHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((startHow && !current) || (stopHow && !stop)) return E_POINTER;
    // An increment is measured from the start, so it has no meaning for the start itself.
    if (startHow == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;
    if (!startHow && !stopHow) return S_FALSE;

    std::lock_guard guard(lock_);
    Segment next = segment_;
    if (startHow == AM_SEEKING_AbsolutePositioning) next.start = Clamp(*current);
    if (startHow == AM_SEEKING_RelativePositioning) next.start = Clamp(SaturatingAdd(now, *current));
    if (stopHow == AM_SEEKING_AbsolutePositioning) next.stop = Clamp(*stop);
    if (stopHow == AM_SEEKING_RelativePositioning) next.stop = Clamp(SaturatingAdd(segment_.stop, *stop));
    // Uses the new start, so the start must be worked out first. With a duration of 100, start 50
    // and increment 20 give stop 70; increment 80 gives 130, clamped to 100.
    if (stopHow == AM_SEEKING_IncrementalPositioning) next.stop = Clamp(SaturatingAdd(next.start, *stop));
    // Also refuses a start moved alone past the kept stop, such as start 60 with stop 40; equal
    // values pass.
    if (next.stop < next.start) return E_INVALIDARG;

    segment_ = next;
    startMoved = startHow != AM_SEEKING_NoPositioning;
    if (current && (currentFlags & AM_SEEKING_ReturnTime)) *current = next.start;
    if (stop && (stopFlags & AM_SEEKING_ReturnTime)) *stop = next.stop;
    return S_OK;
}

} // namespace stockfilters
