// The flow on each connection while the graph runs: the counters of every
// connection read once a second, the samples a second since the last read,
// and whether a connection has had no sample for a second (stalled). The
// counters are read through a ConnectionCounters function, by default the
// platform's allocator counters of the connection; a connection they do not
// cover has no rate, and its line no text.
//
//   ConnectionRates rates;                       // platform counters
//   rates.Sample(model.connections, GetTickCount());
//   PaintConnectionRates(model, rates, dc);
//
// User-interface thread only.
#pragma once

#include "graph_model.h"

#include <platform/connection_stats.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Reads the counters of the connection whose input pin is given; S_OK with
// stats filled, a failure when the connection is not counted.
using ConnectionCounters = std::function<HRESULT(IPin* inputPin, PLATFORM_ALLOCATOR_STATS& stats)>;

// The platform's counters of the connection's allocator (ConnectionAllocator,
// then PlatformGetAllocatorStats).
HRESULT ReadAllocatorCounters(IPin* inputPin, PLATFORM_ALLOCATOR_STATS& stats);

// A line's rate turns red after this long without a sample.
inline constexpr DWORD kStallMs = 1000;
inline constexpr COLORREF kRateColour = RGB(0, 0, 160);
inline constexpr COLORREF kStalledRateColour = RGB(255, 0, 0);

struct ConnectionRate {
    bool counted = false;           // the counters answered at the last read
    PLATFORM_ALLOCATOR_STATS stats{};  // as read last
    std::optional<double> perSecond;   // from the last two reads; none after the first
    bool stalled = false;              // no new sample for kStallMs or more
};

class ConnectionRates {
public:
    explicit ConnectionRates(ConnectionCounters counters = ReadAllocatorCounters);

    // Reads every connection's counters at nowMs (a millisecond clock). A
    // connection seen for the first time starts its count here; connections
    // no longer in the list are forgotten.
    void Sample(const std::vector<ConnectionNode>& connections, DWORD nowMs);
    // Forgets every connection (on Stop: the next run starts afresh).
    void Clear();
    bool Empty() const { return entries_.empty(); }
    // The rate of the connection into inputPin; null when it was never read.
    const ConnectionRate* Find(IPin* inputPin) const;

    void SetCounters(ConnectionCounters counters) { counters_ = std::move(counters); }

private:
    struct Entry {
        ComPtr<IPin> input;  // held so that a pointer is never mistaken for a new pin's
        ConnectionRate rate;
        DWORD readAt = 0;
        DWORD lastSampleAt = 0;  // when the sample count last grew (or was first read)
    };

    ConnectionCounters counters_;
    std::vector<Entry> entries_;
};

// "25/s", "2.5/s" below ten a second, "-" for an uncounted connection or
// before a second read.
std::u16string RateText(const ConnectionRate& rate);

// The rate of every counted connection of the model that rates has read, in
// small text centred on the line's middle: kRateColour, or kStalledRateColour
// for a stalled line, on white.
void PaintConnectionRates(const GraphModel& model, const ConnectionRates& rates, HDC dc);

} // namespace corvane
