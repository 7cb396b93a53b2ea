// GraphStats: the graph's table of named statistics (IAMStats).
#include "dshow/graph_stats.h"

#include <cmath>

#include "dshow/filter_graph.h"

namespace platform::dshow {

// Keeps a table of named running statistics that callers fill and read by index or by name. Values
// arrive through Record, which finds or makes the name, or through AddValue with an index obtained
// from GetIndex; both end in Statistic::Add. The readers check their out pointers first and then
// copy one row out under lock_, so its numbers belong together.
GRAPH_PART_UNKNOWN_IMPL(GraphStats)

namespace {

// Reads up to the first null character, so a BSTR with an embedded null is known by the part
// before it.
std::u16string_view NameOf(BSTR name)
{
    return name ? std::u16string_view(name) : std::u16string_view();
}

} // namespace

void GraphStats::Statistic::Add(double value)
{
    // The first value replaces the initial 0; otherwise a series of 5 and 8 would report a minimum
    // of 0.
    min = count == 0 || value < min ? value : min;
    max = count == 0 || value > max ? value : max;
    last = value;
    ++count;
    // delta uses the mean before this value and the last factor the mean after it, so the order
    // matters. Adding 2 and then 4: delta is 2, the mean becomes 3, squares grows by 2 * (4 - 3)
    // to 2, and Deviation gives sqrt(2 / 1), about 1.41.
    const double delta = value - mean;
    mean += delta / count;
    squares += delta * (value - mean);
}

double GraphStats::Statistic::Deviation() const
{
    return count < 2 ? 0.0 : std::sqrt(squares / (count - 1));
}

void GraphStats::Values::Fill(const Statistic& s) const
{
    *count = s.count;
    *last = s.last;
    *average = s.mean;
    *deviation = s.Deviation();
    *min = s.min;
    *max = s.max;
}

LONG GraphStats::FindLocked(std::u16string_view name) const
{
    for (size_t i = 0; i < table_.size(); ++i)
        if (table_[i].name == name) return static_cast<LONG>(i);
    return -1;
}

LONG GraphStats::FindOrMakeLocked(std::u16string_view name)
{
    LONG index = FindLocked(name);
    if (index >= 0) return index;
    // Appending leaves existing indexes unchanged but may move the rows, so references into table_
    // must not be kept across this call.
    table_.push_back(Statistic{std::u16string(name)});
    return static_cast<LONG>(table_.size() - 1);
}

void GraphStats::Record(std::u16string_view name, double value)
{
    std::lock_guard<std::mutex> guard(lock_);
    table_[FindOrMakeLocked(name)].Add(value);
}

HRESULT GraphStats::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    // The name is moved into a fresh row before that row is assigned back, so only the numbers are
    // lost.
    for (Statistic& s : table_) s = Statistic{std::move(s.name)};
    return S_OK;
}

HRESULT GraphStats::get_Count(LONG* plCount)
{
    if (!plCount) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *plCount = static_cast<LONG>(table_.size());
    return S_OK;
}

HRESULT GraphStats::GetValueByIndex(LONG lIndex, BSTR* szName, LONG* lCount, double* dLast, double* dAverage,
                                    double* dStdDev, double* dMin, double* dMax)
{
    const Values values{lCount, dLast, dAverage, dStdDev, dMin, dMax};
    if (!szName || !values.Complete()) return E_POINTER;
    *szName = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    if (lIndex < 0 || static_cast<size_t>(lIndex) >= table_.size()) return E_INVALIDARG;
    const Statistic& s = table_[lIndex];
    // Allocated before any number is written: when memory runs out, the name stays null and the
    // other outputs are untouched. On success the caller owns the string.
    BSTR name = SysAllocStringLen(s.name.data(), static_cast<UINT>(s.name.size()));
    if (!name) return E_OUTOFMEMORY;
    *szName = name;
    values.Fill(s);
    return S_OK;
}

HRESULT GraphStats::GetValueByName(BSTR szName, LONG* lIndex, LONG* lCount, double* dLast, double* dAverage,
                                   double* dStdDev, double* dMin, double* dMax)
{
    const Values values{lCount, dLast, dAverage, dStdDev, dMin, dMax};
    if (!lIndex || !values.Complete()) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    LONG index = FindLocked(NameOf(szName));
    if (index < 0) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    *lIndex = index;
    values.Fill(table_[index]);
    return S_OK;
}

HRESULT GraphStats::GetIndex(BSTR szName, LONG lCreate, LONG* plIndex)
{
    if (!plIndex) return E_POINTER;
    const std::u16string_view name = NameOf(szName);
    std::lock_guard<std::mutex> guard(lock_);
    // An empty name is refused only when creating; a plain lookup goes on to the search.
    if (lCreate && name.empty()) return E_INVALIDARG;
    const LONG index = lCreate ? FindOrMakeLocked(name) : FindLocked(name);
    if (index < 0) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    *plIndex = index;
    return S_OK;
}

HRESULT GraphStats::AddValue(LONG lIndex, double dValue)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (lIndex < 0 || static_cast<size_t>(lIndex) >= table_.size()) return E_INVALIDARG;
    table_[lIndex].Add(dValue);
    return S_OK;
}

} // namespace platform::dshow
