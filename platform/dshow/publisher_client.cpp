// PublisherClient: a published graph's connection, its buffers and limits.
#include "dshow/publisher_client.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <platform/graph_publishing.h>

#include "dshow/graph_answers.h"

namespace platform::dshow {

PublisherClient::~PublisherClient() { close(fd_); }

short PublisherClient::Events() const { return short((ended_ ? 0 : POLLIN) | (output_.empty() ? 0 : POLLOUT)); }

bool PublisherClient::Readable(FilterGraph& graph, int number)
{
    if (ended_) return Writable();
    // One chunk a wake-up: a client that sends without end gets its turn
    // like the others and no more.
    char chunk[16384];
    const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) {
        // A client may send its requests and shut its side (echo | socat):
        // it still gets the answers to its whole lines.
        ended_ = true;
        return Writable();
    }
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    input_.append(chunk, size_t(got));
    size_t start = 0;
    for (size_t end; (end = input_.find('\n', start)) != std::string::npos; start = end + 1)
        if (end - start > kGraphMessageLimit || !Take(input_.substr(start, end - start), graph, number))
            return false;
    input_.erase(0, start);
    if (input_.size() > kGraphMessageLimit) return false;
    return output_.empty() || Writable();
}

bool PublisherClient::Take(const std::string& line, FilterGraph& graph, int number)
{
    std::optional<std::string> answer = AnswerRequest(line, graph, number);
    if (!answer) return false;
    output_ += *answer;
    output_ += '\n';
    return output_.size() <= kOutputLimit;
}

bool PublisherClient::Writable()
{
    while (!output_.empty()) {
        const ssize_t sent = send(fd_, output_.data(), output_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        output_.erase(0, size_t(sent));
    }
    return !ended_;
}

} // namespace platform::dshow
