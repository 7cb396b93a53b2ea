// The client side of graph publishing: listing the published graphs and one
// connection to a graph, each exchange a request line and its answer line.
#include <graphfile/graph_attach.h>

#include <graphfile/graph_file.h>
#include <platform/graph_publishing.h>

#include <mediatype/media_type_text.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace graphfile {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The publishing folder, open (O_PATH), when it is a private folder of this
// user; -1 otherwise (then nothing in it is trusted).
struct Folder {
    std::string path;
    // Stays -1 unless the checks pass, while path may be set all the same; code that uses the
    // folder tests fd, not path.
    int fd = -1;
    Folder()
    {
        char buffer[4096];
        const DWORD length = PlatformGraphFolder(buffer, sizeof buffer);
        if (length == 0 || length >= sizeof buffer) return;
        path.assign(buffer, length);
        struct stat st{};
        // O_NOFOLLOW with O_DIRECTORY refuses a symbolic link as the last part of the path. The
        // checks below then look at the opened folder itself, not at whatever the path names
        // later.
        fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Any permission bit for group or others rules the folder out: mode 0700 passes, 0750
        // leaves 050 under the mask and fails.
        if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    ~Folder()
    {
        if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptor twice.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

// "PID-N" into its numbers; false for any other name.
bool ParseSocketName(const std::string& name, int* pid, int* number)
{
    // Splits at the first dash. "12-3" gives 12 and 3; "12-3-4" fails because "3-4" is not all
    // digits, and "." and ".." fail for want of a dash.
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == name.size()) return false;
    // Nine digits at most, so the largest value, 999999999, fits an int and stoi cannot overflow.
    auto digits = [](const std::string& s) { return s.size() <= 9 && std::all_of(s.begin(), s.end(), ::isdigit); };
    const std::string a = name.substr(0, dash), b = name.substr(dash + 1);
    if (!digits(a) || !digits(b)) return false;
    *pid = std::stoi(a);
    *number = std::stoi(b);
    // Zero is refused for either number, but by then both outputs have been written.
    return *pid > 0 && *number > 0;
}

std::vector<std::string> SocketNames(const Folder& folder)
{
    std::vector<std::string> names;
    if (folder.fd < 0) return names;
    // An O_PATH descriptor cannot be used to read entries, so the folder is opened a second time,
    // by path.
    DIR* dir = opendir(folder.path.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        int pid, number;
        if (ParseSocketName(entry->d_name, &pid, &number)) names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, since poll takes a negative time-out as waiting for ever. Past the deadline
    // the result is 0 and poll only looks once.
    return int(std::max<long long>(left, 0));
}

bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = poll(&p, 1, MsLeft(deadline));
        // Also true when poll reports only an error or a hang-up; the send or recv that follows
        // then finds out which.
        if (ready > 0) return true;
        // After a signal the loop polls again with the time that is left, so interruptions do not
        // stretch the deadline.
        if (ready == 0 || errno != EINTR) return false;
    }
}

// A connected socket, or -1 with *err: the connect's errno (ETIMEDOUT when
// it did not complete in time).
int ConnectTo(const Folder& folder, const std::string& name, int* err)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder.path + "/" + name;
    // A socket address holds only a short path. A long folder path is replaced by the folder's
    // open descriptor under /proc/self/fd, which leads to the same folder in a few characters.
    if (path.size() >= sizeof address.sun_path) path = "/proc/self/fd/" + std::to_string(folder.fd) + "/" + name;
    // Equal length is too long as well, because the copy below includes the closing null.
    if (path.size() >= sizeof address.sun_path) {
        *err = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    *err = errno;
    // A full backlog: wait for the other side to accept, within the time-out.
    if (*err == EAGAIN || *err == EINPROGRESS) {
        int soError = 0;
        socklen_t size = sizeof soError;
        if (WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(kAttachTimeoutMs)) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size) == 0 && soError == 0)
            return fd;
        *err = soError ? soError : ETIMEDOUT;
    }
    close(fd);
    return -1;
}

// Refused means the socket file is there but nobody listens on it; ENOENT means the file has gone
// meanwhile. Callers remove the name on either, and ignore the result of the removal.
bool Stale(int err) { return err == ECONNREFUSED || err == ENOENT; }

void FillInfo(const json& answer, PublishedGraph* info)
{
    // Each field's present value serves as the default, so a key left out of the answer keeps what
    // was known before. After connecting, that is the process and graph number taken from the
    // socket name.
    info->pid = answer.value("pid", info->pid);
    info->number = answer.value("graph", info->number);
    info->program = answer.value("program", info->program);
    info->filters = answer.value("filters", info->filters);
    info->state = answer.value("state", info->state);
    info->topology = answer.value("topology", info->topology);
}

// The answer as a JSON object with "ok": true; false with *error otherwise.
bool ParseAnswer(const std::string& line, json* answer, std::string* error)
{
    *answer = json::parse(line, nullptr, false);
    // Parsing runs with exceptions off, so malformed text comes back as a discarded value and is
    // caught here.
    if (answer->is_discarded() || !answer->is_object()) {
        *error = "the program answered something that is not a JSON object";
        return false;
    }
    // An answer without "ok" counts as a refusal.
    if (!answer->value("ok", false)) {
        *error = "the program refused: " + answer->value("error", std::string("no reason given"));
        return false;
    }
    return true;
}

} // namespace

std::string PublishedGraph::Address() const { return std::to_string(pid) + ":" + std::to_string(number); }

// Takes over the descriptor; the destructor closes it unless a broken exchange already did and set
// it to -1.
AttachedGraph::AttachedGraph(int fd, PublishedGraph info) : fd_(fd), info_(std::move(info)) {}

AttachedGraph::~AttachedGraph()
{
    if (fd_ >= 0) close(fd_);
}

// Sends one request line and reads one answer line, both under a single deadline. The request must
// not hold a line break, or the other side would see two requests. Both ways of failing are
// lasting: once the graph is gone or the connection broken, later calls return the same error
// without touching the socket.
bool AttachedGraph::Exchange(const std::string& request, std::string* answer, std::string* error)
{
    if (gone_) {
        *error = kGraphGone;
        return false;
    }
    if (fd_ < 0) {
        *error = broken_;
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAttachTimeoutMs);
    auto gone = [&] {
        gone_ = true;
        *error = kGraphGone;
        return false;
    };
    // A request half sent or an answer not read in time would leave the
    // stream out of step: the next answer read would be this one's. The
    // connection is closed instead, and every later call says why.
    auto broken = [&](const std::string& why) {
        close(fd_);
        fd_ = -1;
        pending_.clear();
        broken_ = why + "; the connection was closed";
        *error = broken_;
        return false;
    };
    const std::string timeOut = "the program did not answer within " + std::to_string(kAttachTimeoutMs / 1000) + " s";
    const std::string line = request + "\n";
    for (size_t sent = 0; sent < line.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, where a SIGPIPE would by
        // default end this process. The call may take only part of the line, so the loop goes on
        // from what was sent.
        const ssize_t n = send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) sent += size_t(n);
        else if (errno == EPIPE || errno == ECONNRESET) return gone();
        else if (errno != EAGAIN && errno != EINTR) return broken(std::string("the request could not be sent: ") + std::strerror(errno));
        else if (!WaitFor(fd_, POLLOUT, deadline)) return broken(timeOut);
    }
    for (;;) {
        // Looks at the bytes already held before waiting, as one recv can bring more than a line.
        // What follows the line break stays in pending_ for the next call.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (!WaitFor(fd_, POLLIN, deadline)) return broken(timeOut);
        char chunk[16384];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        // An end of stream before the line break means the other side closed; a part of a line
        // already read is not handed out as an answer.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return gone();
        if (n > 0) pending_.append(chunk, size_t(n));
    }
}

std::vector<PublishedGraph> ListPublishedGraphs()
{
    Folder folder;
    const std::vector<std::string> names = SocketNames(folder);
    // One program's hello; a socket nobody listens on any more is removed
    // (its program ended without removing it).
    auto askOne = [&folder](const std::string& name) -> std::optional<PublishedGraph> {
        int err = 0;
        const int fd = ConnectTo(folder, name, &err);
        if (fd < 0) {
            // Removes the name relative to the opened folder, so it acts in the folder that passed
            // the checks even if the path has come to mean another.
            if (Stale(err)) (void)unlinkat(folder.fd, name.c_str(), 0);
            return std::nullopt;
        }
        PublishedGraph info;
        ParseSocketName(name, &info.pid, &info.number);
        // Owns the connection for this one question; it is closed on return, so the list holds
        // details but no open connections.
        AttachedGraph graph(fd, info);
        std::string error;
        if (!graph.Hello(&error)) return std::nullopt;
        return graph.Info();
    };
    // The programs are asked at once, a batch of threads at a time, so that
    // programs that do not answer delay the list by one time limit, not by
    // one each. A thread that cannot be made asks on this one.
    constexpr size_t kAtOnce = 32;
    std::vector<PublishedGraph> graphs;
    // With 70 names the batches are 32, 32 and 6, and each is finished before the next begins.
    for (size_t first = 0; first < names.size(); first += kAtOnce) {
        std::vector<std::future<std::optional<PublishedGraph>>> asks;
        std::vector<std::optional<PublishedGraph>> answers;
        for (size_t i = first; i < std::min(names.size(), first + kAtOnce); ++i) {
            try {
                asks.push_back(std::async(std::launch::async, askOne, std::cref(names[i])));
            } catch (const std::system_error&) {
                answers.push_back(askOne(names[i]));
            }
        }
        // Waits for every thread of the batch. The threads hold references to names and folder, so
        // none may outlive this function.
        for (auto& ask : asks) answers.push_back(ask.get());
        for (auto& answer : answers)
            if (answer) graphs.push_back(std::move(*answer));
    }
    // Threads and directory order leave the list in no useful order. Sorting by number puts graph
    // 2 of a process before its graph 10, which sorting the names as text would not.
    std::sort(graphs.begin(), graphs.end(), [](const PublishedGraph& a, const PublishedGraph& b) {
        return a.pid != b.pid ? a.pid < b.pid : a.number < b.number;
    });
    return graphs;
}

std::unique_ptr<AttachedGraph> AttachedGraph::Connect(const std::string& address, std::string* error)
{
    const size_t colon = address.find(':');
    // "12:3" becomes the socket name "12-3"; without a colon the name is just "12" for now.
    std::string name = colon == std::string::npos ? address : address.substr(0, colon) + "-" + address.substr(colon + 1);
    int pid = 0, number = 0;
    // A bare process number is checked by adding "-1" for the test only. "12" is tested as "12-1"
    // and passes, while "12-3" typed as an address becomes "12-3-1" and is refused.
    if (!ParseSocketName(colon == std::string::npos ? name + "-1" : name, &pid, &number)) {
        *error = "'" + address + "' is not a graph address (PID or PID:N)";
        return nullptr;
    }
    Folder folder;
    if (colon == std::string::npos) {
        std::vector<std::string> mine;
        for (const std::string& n : SocketNames(folder))
            if (n.compare(0, name.size() + 1, name + "-") == 0) mine.push_back(n);
        std::sort(mine.begin(), mine.end());
        if (mine.size() > 1) {
            *error = "process " + address + " publishes several graphs:";
            for (std::string& n : mine) *error += " " + n.replace(n.find('-'), 1, ":");
            return nullptr;
        }
        if (mine.empty()) {
            *error = "process " + address + " publishes no graph";
            return nullptr;
        }
        name = mine.front();
        // Replaces the number 1 that came from the test name by the graph's real number.
        ParseSocketName(name, &pid, &number);
    }
    int err = 0;
    // Without a usable folder no connection is tried and err stays 0, which is why the message
    // below asks about the folder too.
    const int fd = folder.fd < 0 ? -1 : ConnectTo(folder, name, &err);
    if (fd < 0) {
        if (folder.fd >= 0 && Stale(err)) (void)unlinkat(folder.fd, name.c_str(), 0);
        *error = Stale(err) || folder.fd < 0 ? "nothing is published under " + address
                                             : "cannot connect to " + address + ": " + std::strerror(err);
        return nullptr;
    }
    PublishedGraph info;
    info.pid = pid;
    info.number = number;
    std::unique_ptr<AttachedGraph> graph(new AttachedGraph(fd, info));
    // On failure the unique_ptr destroys the object, which closes the socket; error already holds
    // the reason.
    if (!graph->Hello(error)) return nullptr;
    return graph;
}

bool AttachedGraph::Hello(std::string* error)
{
    std::string line;
    json answer;
    // The answer is parsed only when the exchange worked, and whichever step fails has set the
    // error. A refusal leaves the connection open, since its answer line was read in full.
    if (!Exchange(R"({"v":1,"ask":"hello"})", &line, error) || !ParseAnswer(line, &answer, error)) return false;
    FillInfo(answer, &info_);
    return true;
}

bool AttachedGraph::ReadGraph(GraphRecord* record, std::string* error)
{
    std::string line;
    json answer;
    if (!Exchange(R"({"v":1,"ask":"graph"})", &line, error) || !ParseAnswer(line, &answer, error)) return false;
    FillInfo(answer, &info_);
    const auto document = answer.find("document");
    if (document == answer.end()) {
        *error = "the program's answer holds no graph";
        return false;
    }
    // Read into a local record, so the caller's record is untouched when parsing fails. The
    // details in info_ are updated before that and stay updated.
    GraphRecord read;
    // The parser takes text, so the embedded document is written out again as JSON.
    if (!ParseGraphFile(document->dump(), &read, error)) return false;
    // The description of each type is worked out here from the type itself and replaces whatever
    // text the record held.
    for (ConnectionRecord& c : read.connections)
        c.mediaType.text = Printable(Utf8(mediatype::DescribeMediaType(MediaTypeView(c.mediaType))));
    *record = std::move(read);
    return true;
}

bool AttachedGraph::ReadCounters(GraphCounters* counters, std::string* error)
{
    std::string line;
    json answer;
    if (!Exchange(R"({"v":1,"ask":"stats"})", &line, error) || !ParseAnswer(line, &answer, error)) return false;
    // A missing "connections" or a value of the wrong type throws a json exception. Only locals
    // are filled until the end, so a malformed answer changes neither the caller's counters nor
    // info_.
    try {
        GraphCounters read;
        read.state = answer.value("state", std::string());
        // The type of the default decides the type read: a plain 0 would read an int and cut large
        // values short.
        read.topology = answer.value("topology", uint64_t(0));
        read.timeMs = answer.value("time_ms", uint64_t(0));
        for (const json& c : answer.at("connections")) {
            ConnectionCounts counts;
            counts.stats.cbSize = sizeof counts.stats;
            counts.counted = c.value("counted", false);
            // An uncounted connection keeps its default numbers but is still added, so positions
            // match the answer's array.
            if (counts.counted) {
                counts.stats.samples = c.value("samples", LONGLONG(0));
                counts.stats.bytes = c.value("bytes", LONGLONG(0));
                counts.stats.buffersInUse = c.value("buffers_in_use", LONG(0));
                counts.stats.buffersTotal = c.value("buffers_total", LONG(0));
                counts.stats.bufferWaits = c.value("buffer_waits", LONGLONG(0));
                // Presence of the key is the flag, because 0 is a valid start time and cannot
                // stand for none.
                counts.stats.lastStartValid = c.contains("last_start");
                counts.stats.lastStart = c.value("last_start", REFERENCE_TIME(0));
            }
            read.connections.push_back(counts);
        }
        info_.state = read.state;
        info_.topology = read.topology;
        *counters = std::move(read);
        return true;
    } catch (const json::exception& e) {
        *error = std::string("the program's counters are malformed: ") + e.what();
        return false;
    }
}

// True means that the program answered, not that the state change worked; hr tells that and is
// E_FAIL when the answer has none. It is read as 64 bits, so 0x80004005 gives the same code
// whether written as 2147500037 or -2147467259.
bool AttachedGraph::Control(const std::string& state, HRESULT* hr, std::string* error, std::string* stateAfter)
{
    // Building the request as JSON escapes quotes and line breaks in state, which keeps it on one
    // line.
    const std::string request = json{{"v", 1}, {"ask", "control"}, {"state", state}}.dump();
    std::string line;
    json answer;
    if (!Exchange(request, &line, error) || !ParseAnswer(line, &answer, error)) return false;
    *hr = HRESULT(answer.value("hr", int64_t(E_FAIL)));
    // If the answer names no state, the last known one is kept and is also what stateAfter
    // receives.
    info_.state = answer.value("state", info_.state);
    if (stateAfter) *stateAfter = info_.state;
    return true;
}

} // namespace graphfile
