// PublisherClient: one connection to a published graph on the publisher's
// thread: its socket, the bytes read short of a whole line, the answers not
// yet taken, and the limits that close it (graph_publishing.h).
#pragma once

#include <string>

namespace platform::dshow {

class FilterGraph;

class PublisherClient {
public:
    // Answers not taken past this close the client: it asks and never reads.
    static constexpr size_t kOutputLimit = 4u << 20;

    explicit PublisherClient(int fd) : fd_(fd) {}
    ~PublisherClient();
    PublisherClient(const PublisherClient&) = delete;
    PublisherClient& operator=(const PublisherClient&) = delete;

    int Fd() const { return fd_; }
    // poll() events wanted: input until the client has shut its side,
    // output while answers wait.
    short Events() const;
    // Reads one chunk and answers the whole lines in it. False when the
    // client is to be closed (it broke the protocol, its answers piled up,
    // or it shut its side and has been answered).
    bool Readable(FilterGraph& graph, int number);
    // Sends what it can of the waiting answers; false on a broken socket or
    // once a client that shut its side has all its answers.
    bool Writable();

private:
    bool Take(const std::string& line, FilterGraph& graph, int number);

    int fd_;
    std::string input_;  // bytes after the last whole line
    std::string output_; // answers not yet sent
    bool ended_ = false; // the client shut its sending side: answered, then closed
};

} // namespace platform::dshow
