// GraphStats: the graph's IAMStats, a table of named statistics that filters
// (and the graph itself) add values to and tools read while the graph runs.
//
// Each statistic keeps its count, last value, running mean and sum of
// squared deviations (Welford's method, so the deviation stays accurate over
// long runs), minimum and maximum. The standard deviation is the sample's
// (divided by count - 1), hence 0 below two values. A statistic's index is
// fixed from the moment GetIndex makes it: Reset clears the values but keeps
// the names and indexes, because filters look their index up once and keep
// it. Names compare exactly (with case); a null BSTR is the empty name, which
// cannot be made.
//
// The graph records two statistics of its own, in milliseconds: "RenderFile"
// (every RenderFile call that got past its argument checks) and
// "ConnectDirectInternal" (every direct connection intelligent connect tries).
//
// Thread safety: every method may be called from any thread, streaming
// threads included; lock_ is a leaf lock (nothing is called while it is
// held but memory allocation), so adding a value under any other lock is safe.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <platform/dshow.h>

#include "dshow/graph_part.h"

namespace platform::dshow {

class FilterGraph;

class GraphStats final : public IAMStats {
public:
    explicit GraphStats(FilterGraph& graph) : graph_(graph) {}
    GraphStats(const GraphStats&) = delete;
    GraphStats& operator=(const GraphStats&) = delete;

    // Adds value to the statistic named name, making it when missing.
    void Record(std::u16string_view name, double value);

    GRAPH_PART_UNKNOWN
    GRAPH_NO_DISPATCH

    STDMETHODIMP Reset() override;
    STDMETHODIMP get_Count(LONG* plCount) override;
    STDMETHODIMP GetValueByIndex(LONG lIndex, BSTR* szName, LONG* lCount, double* dLast, double* dAverage,
                                 double* dStdDev, double* dMin, double* dMax) override;
    STDMETHODIMP GetValueByName(BSTR szName, LONG* lIndex, LONG* lCount, double* dLast, double* dAverage,
                                double* dStdDev, double* dMin, double* dMax) override;
    STDMETHODIMP GetIndex(BSTR szName, LONG lCreate, LONG* plIndex) override;
    STDMETHODIMP AddValue(LONG lIndex, double dValue) override;

private:
    struct Statistic {
        std::u16string name;
        LONG count = 0;
        double last = 0, mean = 0, squares = 0, min = 0, max = 0;
        void Add(double value);
        double Deviation() const;
    };
    // What the readers hand out; all non-null (E_POINTER otherwise).
    struct Values {
        LONG* count;
        double *last, *average, *deviation, *min, *max;
        bool Complete() const { return count && last && average && deviation && min && max; }
        void Fill(const Statistic& s) const;
    };

    // lock_ held: the index of name, or -1; or made when missing.
    LONG FindLocked(std::u16string_view name) const;
    LONG FindOrMakeLocked(std::u16string_view name);

    FilterGraph& graph_;
    std::mutex lock_; // leaf; guards table_
    std::vector<Statistic> table_;
};

// Records the milliseconds of its own life in a statistic of the graph.
class StatTimer {
public:
    StatTimer(GraphStats& stats, std::u16string_view name)
        : stats_(stats), name_(name), start_(std::chrono::steady_clock::now())
    {
    }
    ~StatTimer()
    {
        std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start_;
        stats_.Record(name_, ms.count());
    }
    StatTimer(const StatTimer&) = delete;
    StatTimer& operator=(const StatTimer&) = delete;

private:
    GraphStats& stats_;
    std::u16string_view name_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace platform::dshow
