/*
 * Runs two depth-first walks along the connections, both taking their edges from Downstream, which
 * goes from each output pin to its peer and on to the peer's owner. DownstreamFirst recurses over
 * a given set of filters and emits each one after those it feeds. Reaches keeps an explicit stack
 * instead and follows connections wherever they lead. Both recognise a filter by its COM identity,
 * since interface pointers alone need not match.
 */
#include "dshow/graph_order.h"

#include <algorithm>
#include <unordered_set>

#include "dshow/graph_pins.h"

namespace platform::dshow {
namespace {

// The filters that the filter's connected output pins feed.
std::vector<ComRef<IBaseFilter>> Downstream(IBaseFilter* filter)
{
    std::vector<ComRef<IBaseFilter>> next;
    for (const ComRef<IPin>& out : PinsOf(filter, PINDIR_OUTPUT, false)) {
        ComRef<IPin> peer = PeerOf(out.get());
        if (!peer) continue;
        ComRef<IBaseFilter> owner = OwnerOf(peer.get());
        // A filter fed by two pins is listed twice; the callers' visited and seen marks absorb
        // that.
        if (owner) next.push_back(std::move(owner));
    }
    return next;
}

// identities and visited run parallel to the filters vector, and order collects indices into it,
// so the vector must stay unchanged until the last Visit is done.
struct Sorter {
    std::vector<IUnknown*> identities; // of the filters being sorted, by index
    std::vector<bool> visited;
    std::vector<size_t> order;

    int IndexOf(IUnknown* identity) const
    {
        auto it = std::find(identities.begin(), identities.end(), identity);
        return it == identities.end() ? -1 : int(it - identities.begin());
    }

    // Post-order: everything downstream of filter i goes first.
    void Visit(size_t i, const std::vector<ComRef<IBaseFilter>>& filters)
    {
        // Marked before the recursion, so that a loop in the connections ends instead of recursing
        // forever.
        visited[i] = true;
        for (const ComRef<IBaseFilter>& next : Downstream(filters[i].get())) {
            int j = IndexOf(IdentityOf(next.get()));
            // A negative index is a neighbour outside the set being sorted; it is neither listed
            // nor walked through.
            if (j >= 0 && !visited[j]) Visit(size_t(j), filters);
        }
        order.push_back(i);
    }
};

} // namespace

std::vector<ComRef<IBaseFilter>> DownstreamFirst(std::vector<ComRef<IBaseFilter>> filters)
{
    Sorter sorter;
    for (const ComRef<IBaseFilter>& f : filters)
        sorter.identities.push_back(IdentityOf(f.get()));
    sorter.visited.assign(filters.size(), false);
    // For the list A, B, C connected A to B to C, the visit of 0 runs down to 2 first, order
    // becomes 2, 1, 0 and the result is C, B, A.
    for (size_t i = 0; i < filters.size(); ++i)
        if (!sorter.visited[i]) sorter.Visit(i, filters);
    std::vector<ComRef<IBaseFilter>> sorted;
    sorted.reserve(filters.size());
    for (size_t i : sorter.order)
        sorted.push_back(std::move(filters[i]));
    return sorted;
}

bool Reaches(IBaseFilter* from, IUnknown* target)
{
    std::unordered_set<IUnknown*> seen;
    std::vector<ComRef<IBaseFilter>> pending;
    pending.push_back(Retain(from));
    while (!pending.empty()) {
        ComRef<IBaseFilter> filter = std::move(pending.back());
        pending.pop_back();
        IUnknown* identity = IdentityOf(filter.get());
        // The start is tested too, so a filter reaches itself even without connections.
        if (identity == target) return true;
        if (!seen.insert(identity).second) continue;
        for (ComRef<IBaseFilter>& next : Downstream(filter.get()))
            pending.push_back(std::move(next));
    }
    return false;
}

} // namespace platform::dshow
