// LogNormalizer and CompareLogs: two logs side by side through a bounded window.
#include "log_compare.h"

namespace corvane_log {

// Replaces the id at the start of the text by its order of first appearance, so that logs of two
// runs compare equal although their ids differ: "1c2a40 Run" becomes "#1 Run", and the next new id
// gets "#2". It relies on text beginning with id.
std::string LogNormalizer::Normalize(const LogEvent& event)
{
    if (event.id.empty()) return std::string(event.text);
    std::string key(event.id);
    auto found = ids_.find(key);
    std::string name = "#?";
    if (found != ids_.end()) {
        name = "#" + std::to_string(found->second);
    } else if (ids_.size() < kMaxIds) {
        // Once kMaxIds ids are known, new ones all read "#?", which bounds the map; ids already
        // known keep their numbers.
        const size_t n = ids_.size() + 1;
        ids_.emplace(std::move(key), n);
        name = "#" + std::to_string(n);
    }
    return name + std::string(event.text.substr(event.id.size()));
}

namespace {

// One log's window of lines read but not yet taken. It keeps a reference to the source, which must
// outlive it.
class Side {
public:
    explicit Side(const DiffSource& source) : source_(source) {}

    // Reads until the window holds n lines or the file ended.
    void Fill(size_t n, uint64_t* counted)
    {
        while (!ended_ && lines_.size() < n) {
            DiffLine line;
            if (!source_(&line)) {
                ended_ = true;
                break;
            }
            lines_.push_back(std::move(line));
            ++*counted;
        }
    }
    std::deque<DiffLine>& Lines() { return lines_; }
    // With no line left, this is the number after the last one taken, which places a hunk at the
    // end of the log.
    uint64_t NextNumber() const { return lines_.empty() ? lastNumber_ + 1 : lines_.front().number; }
    void Take(size_t n, std::vector<DiffLine>* into)
    {
        // The caller must not ask for more lines than the window holds. A null into drops them.
        for (size_t i = 0; i < n; ++i) {
            lastNumber_ = lines_.front().number;
            if (into) into->push_back(std::move(lines_.front()));
            lines_.pop_front();
        }
    }

private:
    const DiffSource& source_;
    std::deque<DiffLine> lines_;
    bool ended_ = false;
    uint64_t lastNumber_ = 0;
};

// The common line nearest the front of both windows, as counts to skip.
bool NearestCommon(const std::deque<DiffLine>& a, const std::deque<DiffLine>& b, size_t* skipA, size_t* skipB)
{
    // Tries pairs by total lines skipped. For x,c against y,z,c the match comes at sum 3, skipping
    // 1 and 2. Sum 0 is left out because the caller has already compared the fronts.
    for (size_t sum = 1; sum < a.size() + b.size(); ++sum) {
        // The start value keeps sum - i inside b: with 3 lines in b and sum 4, i starts at 2.
        for (size_t i = sum < b.size() ? 0 : sum - b.size() + 1; i <= sum && i < a.size(); ++i) {
            if (a[i].text == b[sum - i].text) {
                *skipA = i;
                *skipB = sum - i;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

DiffCounts CompareLogs(const DiffSource& sourceA, const DiffSource& sourceB,
                       const std::function<void(const Hunk&)>& onHunk, size_t window)
{
    DiffCounts counts;
    Side a(sourceA), b(sourceB);
    for (;;) {
        a.Fill(1, &counts.linesA);
        b.Fill(1, &counts.linesB);
        auto& la = a.Lines();
        auto& lb = b.Lines();
        if (la.empty() && lb.empty()) break;
        if (!la.empty() && !lb.empty() && la.front().text == lb.front().text) {
            a.Take(1, nullptr);
            b.Take(1, nullptr);
            continue;
        }
        a.Fill(window, &counts.linesA);
        b.Fill(window, &counts.linesB);
        // These stay as they are when no common line is found, so both whole windows become one
        // hunk.
        size_t skipA = la.size(), skipB = lb.size();
        NearestCommon(la, lb, &skipA, &skipB);
        Hunk hunk;
        // Read before Take, which moves the front lines away.
        hunk.lineA = a.NextNumber();
        hunk.lineB = b.NextNumber();
        a.Take(skipA, &hunk.a);
        b.Take(skipB, &hunk.b);
        ++counts.hunks;
        counts.onlyA += hunk.a.size();
        counts.onlyB += hunk.b.size();
        for (const auto* side : {&hunk.a, &hunk.b})
            for (const DiffLine& line : *side) ++counts.byKind[static_cast<size_t>(line.kind)];
        onHunk(hunk);
    }
    return counts;
}

}  // namespace corvane_log
