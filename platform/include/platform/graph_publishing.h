// Extension: every filter graph the platform makes is published while it
// exists, so that a tool of the same user can look into it from outside the
// process (Corvane's "Attach...", corvane-cli graphs). This header names the
// folder and the wire protocol; graphfile/graph_attach.h is the client.
//
// The folder: $XDG_RUNTIME_DIR/corvane-graphs when XDG_RUNTIME_DIR is an
// absolute path, else corvane/graphs under the data folder (XDG_DATA_HOME,
// else ~/.local/share). It is made with mode 0700 and used only while it is a
// real folder (not a link) owned by the user with no access for others.
// CORVANE_PUBLISH_GRAPHS=0 publishes nothing.
//
// One Unix stream socket a graph, named "PID-N": the process id and the
// graph's number in its process (1, 2, ... in the order of creation). Its
// address for the tools is "PID:N". A socket whose process has gone refuses
// connections (ECONNREFUSED); the next lister removes it.
//
// Every connection's peer is checked (SO_PEERCRED): another user is closed at
// once. Messages are JSON objects, one a line ('\n'), UTF-8, each at most
// kGraphMessageLimit bytes; a line that is longer or not a JSON object closes
// that client's connection and nothing else. Every message carries "v": 1;
// a request with a higher version gets {"v":1,"ok":false,"error":"..."}.
//
// Requests and their answers (answers in the order of the requests):
//   {"v":1,"ask":"hello"}
//     {"v":1,"ok":true,"pid":123,"program":"corvane-cli","graph":1,
//      "filters":4,"state":"running","topology":7}
//   {"v":1,"ask":"graph"}
//     the hello fields and "document": the graph as a graph file holds it
//     ({"format":"corvane-graph","version":1,"filters":[...],
//     "connections":[...]}, docs/graph-files.md), media type "text" empty.
//   {"v":1,"ask":"stats"}
//     {"v":1,"ok":true,"state":"running","topology":7,"time_ms":123456,
//      "connections":[{"counted":true,"samples":10,"bytes":1880,
//      "buffers_in_use":1,"buffers_total":4,"buffer_waits":0,
//      "last_start":400000}, {"counted":false}, ...]}
//     one entry per connection of "document", in its order, with the counters
//     of PlatformGetAllocatorStats ("last_start" only once valid); "time_ms"
//     a monotonic millisecond clock (CLOCK_MONOTONIC) when they were read.
//   {"v":1,"ask":"control","state":"run"|"pause"|"stop"}
//     {"v":1,"ok":true,"hr":0,"state":"running"}: the IMediaControl call's
//     HRESULT (a failure too is ok:true; "hr" tells) and the state after it.
// "state" is "stopped", "paused" or "running"; "topology" is a number that
// changes whenever filters or connections change, so a client reading stats
// knows when to ask for the graph again.
//
// Answers come from one thread of the process, never from a streaming thread;
// a client that sends nothing or reads nothing delays no one but itself.
// Limits found while building it: a graph serves at most 16 clients at once
// (more are closed when they connect); a client that leaves more than 4 MiB
// of answers unread is closed; an unknown "ask" or a bad "state" is answered
// {"v":1,"ok":false,"error":"..."} and the connection stays; a client that
// shuts its sending side after its requests still gets their answers, then
// the connection is closed.
#pragma once

#include <platform/types.h>

inline constexpr DWORD kGraphMessageLimit = 64 * 1024;

// The publishing folder's path (UTF-8, as above, whether or not it exists
// yet) into buffer with its terminating zero; returns the length without it,
// or the size needed (with the zero) when size is too small, or 0 when no
// folder can be named (no home).
PLATFORM_API DWORD PlatformGraphFolder(char* buffer, DWORD size);
