// The client side of graph publishing (platform/graph_publishing.h): lists the
// graphs that this user's programs publish and talks to one of them. Used by
// corvane-cli (graphs, graph show --attach, control) and Corvane's "Attach...".
//
//   std::vector<PublishedGraph> graphs = ListPublishedGraphs();
//   std::string error;
//   auto attached = AttachedGraph::Connect("4711", &error);   // or "4711:2"
//   GraphRecord record;
//   if (attached && attached->ReadGraph(&record, &error)) ...
//
// Every call waits at most kAttachTimeoutMs for its answer; a call that gets
// none closes the connection (a late answer would be taken for the next
// one's), and every later call fails saying so. Once the other program has
// gone (its socket closed), every call fails with kGraphGone and Gone() is
// true. Not thread-safe: one AttachedGraph for one thread.
#pragma once

#include <graphfile/graph_record.h>

#include <platform/connection_stats.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace graphfile {

inline constexpr int kAttachTimeoutMs = 5000;
// The error text once the other program has ended.
inline constexpr char kGraphGone[] = "the program has ended";

struct PublishedGraph {
    int pid = 0;
    int number = 0;          // the graph's number in its process, from 1
    std::string program;     // the program's name
    int filters = 0;
    std::string state;       // "stopped", "paused" or "running"
    uint64_t topology = 0;   // changes whenever filters or connections change

    std::string Address() const;  // "PID:N"
};

// One connection's counters, for the connection of the same index in the
// graph's record.
struct ConnectionCounts {
    bool counted = false;  // the connection's allocator is the platform's
    PLATFORM_ALLOCATOR_STATS stats{};
};

struct GraphCounters {
    std::string state;
    uint64_t topology = 0;
    uint64_t timeMs = 0;  // the publisher's monotonic clock at the read
    std::vector<ConnectionCounts> connections;
};

// The graphs published by this user's programs, by process id and number.
// Sockets of programs that have ended are removed on the way. Graphs that do
// not answer within the time-out are left out (not removed). An empty list
// when there is no folder.
std::vector<PublishedGraph> ListPublishedGraphs();

class AttachedGraph {
public:
    // "PID:N", or "PID" for the one graph of that process (an error naming the
    // addresses when it has several). Null with *error set when the address
    // is malformed, nothing is published under it or it does not answer.
    static std::unique_ptr<AttachedGraph> Connect(const std::string& address, std::string* error);
    ~AttachedGraph();
    AttachedGraph(const AttachedGraph&) = delete;
    AttachedGraph& operator=(const AttachedGraph&) = delete;

    // As answered last: every answer refreshes what it carries (the state
    // and topology come with counters and control answers too).
    const PublishedGraph& Info() const { return info_; }

    // The graph as a graph file would hold it (media type texts filled in
    // with mediatype's description); Info() is refreshed too.
    bool ReadGraph(GraphRecord* record, std::string* error);
    bool ReadCounters(GraphCounters* counters, std::string* error);
    // state is "run", "pause" or "stop"; *hr is the other side's
    // IMediaControl result and *stateAfter (if asked for) the graph's state
    // after the call. false only when the request could not be made.
    bool Control(const std::string& state, HRESULT* hr, std::string* error, std::string* stateAfter = nullptr);

    bool Gone() const { return gone_; }

private:
    friend std::vector<PublishedGraph> ListPublishedGraphs(); // says hello through Hello
    AttachedGraph(int fd, PublishedGraph info);
    bool Exchange(const std::string& request, std::string* answer, std::string* error);
    // Asks who is there and keeps the answer in info_.
    bool Hello(std::string* error);

    int fd_ = -1;
    PublishedGraph info_;
    std::string pending_;  // bytes read past the last answer's line
    bool gone_ = false;
    std::string broken_;   // why the connection was closed (fd_ is then -1)
};

} // namespace graphfile
