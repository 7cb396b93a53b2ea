// Reading the connections' counters once a second and drawing their rates.
#include "connection_rates.h"

#include <editing/com_helpers.h>

#include <algorithm>
#include <cstdio>

namespace corvane {

HRESULT ReadAllocatorCounters(IPin* inputPin, PLATFORM_ALLOCATOR_STATS& stats)
{
    ComPtr<IMemAllocator> allocator;
    const HRESULT hr = ConnectionAllocator(inputPin, allocator.Out());
    if (FAILED(hr)) return hr;
    // Clears whatever the caller left in stats and sets cbSize, which tells the platform how large
    // the structure is.
    stats = PLATFORM_ALLOCATOR_STATS{};
    stats.cbSize = sizeof stats;
    return PlatformGetAllocatorStats(allocator.get(), &stats);
}

ConnectionRates::ConnectionRates(ConnectionCounters counters) : counters_(std::move(counters)) {}

void ConnectionRates::Sample(const std::vector<ConnectionNode>& connections, DWORD nowMs)
{
    // The new list is built from the connections given and then replaces the old one. An entry
    // that is not carried over is dropped, and its pin reference with it.
    std::vector<Entry> next;
    next.reserve(connections.size());
    for (const ConnectionNode& line : connections) {
        if (!line.inputPin) continue;
        auto known = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.input.get() == line.inputPin.get(); });
        Entry entry = known != entries_.end() ? std::move(*known) : Entry{line.inputPin, {}, nowMs, nowMs};
        // Tests the entry, not *known, which has just been moved from. A connection whose last
        // read failed also counts as first, because its cleared stats are no base for a
        // difference.
        const bool first = known == entries_.end() || !entry.rate.counted;
        PLATFORM_ALLOCATOR_STATS stats{};
        stats.cbSize = sizeof stats;
        ConnectionRate& rate = entry.rate;
        if (!counters_ || FAILED(counters_(line.inputPin.get(), stats))) {
            rate = ConnectionRate{};
        } else {
            // Unsigned subtraction stays right when the millisecond clock wraps: from 4294967246
            // to 50 is 100 ms.
            const DWORD elapsed = nowMs - entry.readAt;
            if (first) {
                rate.perSecond.reset();
                entry.lastSampleAt = nowMs;
            } else {
                if (stats.samples != rate.stats.samples) entry.lastSampleAt = nowMs;
                // From 100 to 125 samples in 1000 ms gives 25 a second; over 1250 ms it gives 20.
                // Two reads in the same millisecond keep the earlier rate and avoid dividing by
                // zero.
                if (elapsed > 0) rate.perSecond = double(stats.samples - rate.stats.samples) * 1000.0 / elapsed;
            }
            rate.counted = true;
            rate.stats = stats;
            // A first read has just set lastSampleAt to nowMs, so it is not stalled. With the last
            // change seen at 5000, a read at 5999 is not stalled and one at 6000 is.
            rate.stalled = nowMs - entry.lastSampleAt >= kStallMs;
        }
        entry.readAt = nowMs;
        next.push_back(std::move(entry));
    }
    entries_ = std::move(next);
}

void ConnectionRates::Clear() { entries_.clear(); }

// The pointer leads into entries_, so it is good only until the next Sample or Clear.
const ConnectionRate* ConnectionRates::Find(IPin* inputPin) const
{
    for (const Entry& e : entries_)
        if (e.input.get() == inputPin) return &e.rate;
    return nullptr;
}

std::u16string RateText(const ConnectionRate& rate)
{
    if (!rate.counted || !rate.perSecond) return u"-";
    char text[32];
    const double r = *rate.perSecond;
    // Zero is written without a decimal: 0 gives "0/s", 2.5 gives "2.5/s" and 24.7 gives "25/s".
    std::snprintf(text, sizeof text, r < 10.0 && r != 0.0 ? "%.1f/s" : "%.0f/s", r);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

void PaintConnectionRates(const GraphModel& model, const ConnectionRates& rates, HDC dc)
{
    LOGFONTW small{};
    // A 7 point font in pixels: at 96 dpi 7 * 96 / 72 rounds to 9. The negative sign asks for
    // character height rather than cell height.
    small.lfHeight = -MulDiv(7, GetDeviceCaps(dc, LOGPIXELSY), 72);
    HFONT font = CreateFontIndirectW(&small);
    HGDIOBJ previousFont = SelectObject(dc, font);
    const COLORREF previousColour = GetTextColor(dc);
    const COLORREF previousBack = SetBkColor(dc, RGB(255, 255, 255));
    // Opaque mode fills the text's background with white, so the connection line does not run
    // through the digits.
    const int previousMode = SetBkMode(dc, OPAQUE);
    for (const ConnectionNode& line : model.connections) {
        const ConnectionRate* rate = rates.Find(line.inputPin.get());
        if (!rate || !rate->counted) continue;  // an uncounted line carries no text
        const std::u16string text = RateText(*rate);
        SIZE size{};
        GetTextExtentExPointW(dc, text.c_str(), int(text.size()), 0, nullptr, nullptr, &size);
        const LONG x = (line.start.x + line.end.x) / 2 - size.cx / 2;
        const LONG y = (line.start.y + line.end.y) / 2 - size.cy / 2;
        SetTextColor(dc, rate->stalled ? kStalledRateColour : kRateColour);
        ExtTextOutW(dc, x, y, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
    }
    SetBkMode(dc, previousMode);
    SetBkColor(dc, previousBack);
    SetTextColor(dc, previousColour);
    // The font must be out of the DC before it is deleted, so the previous one goes back first.
    SelectObject(dc, previousFont);
    DeleteObject(font);
}

} // namespace corvane
