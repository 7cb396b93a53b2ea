// GraphPublisher: publishes every filter graph of the process while it lives
// (platform/graph_publishing.h): a listening socket per graph in the user's
// publishing folder, and one thread that answers their clients.
//
// The thread is started with the first published graph and stopped (joined)
// when the last one goes, so a process without graphs has no thread and no
// descriptor of it. Publishing that fails (no folder, a folder that is not
// private, CORVANE_PUBLISH_GRAPHS=0) leaves the graph unpublished and
// working.
//
// Lifetime: the publisher holds no reference on a graph. A graph calls
// Publish once made and Unpublish from its final Release (its count pinned
// at 1), before it shuts down. While the thread answers a request it marks
// the graph busy; Unpublish marks the graph leaving (no request of it starts
// after that, its socket name is unlinked at once) and waits only while it is
// busy, so no request runs on a graph that is going and a graph never waits
// for a request of another. The thread closes the leaving graph's clients
// and listening socket when it next comes round. When the final Release
// comes on the thread itself inside a request of that graph (a filter let a
// reference go during a state change a client asked for), Unpublish returns
// false and the thread finishes the release (FilterGraph::FinishRelease)
// once that request is answered.
//
// A child forked without exec neither publishes nor unpublishes: the thread
// and the sockets are its parent's.
//
// Locks, in order: the life lock (starting and stopping the thread; held
// through Unpublish's wait) before the entry lock (the list of graphs and the
// busy mark; a leaf: never held across a call into a graph, a filter or
// poll; Unpublish's wait releases it). Neither is
// held by a graph's caller while it calls the graph's own locks, and the
// thread takes the graph's locks (the filter list's mutex for one copy of
// the topology, the operation lock for Run, Pause and Stop) with neither
// held, so they meet no lock of the graph's in either order.
#pragma once

namespace platform::dshow {

class FilterGraph;

class GraphPublisher {
public:
    static void Publish(FilterGraph* graph);
    // True when the caller goes on to shut the graph down; false when the
    // publisher's thread will (see above).
    [[nodiscard]] static bool Unpublish(FilterGraph* graph);
};

} // namespace platform::dshow
