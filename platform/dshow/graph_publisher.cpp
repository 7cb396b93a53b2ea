// GraphPublisher: the published graphs, their sockets and the answering thread.
#include "dshow/graph_publisher.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <list>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dshow/filter_graph.h"
#include "dshow/graph_folder.h"
#include "dshow/publisher_client.h"
#include "kernel/settings.h"

namespace platform::dshow {
namespace {

constexpr size_t kClientsPerGraph = 16;
constexpr int kBacklog = 16;

struct Entry {
    FilterGraph* graph = nullptr; // uncounted; asked only while it is the busy graph, never once leaving
    int number = 0;
    int listenFd = -1;            // closed by the thread (it may be polling it)
    int folderFd = -1;            // the folder, for unlinking by name
    std::string name;             // "PID-N"
    bool leaving = false;         // unpublished: no request starts; the thread closes and erases the entry
    bool finishOnThread = false;  // its final Release came on the thread inside one of its requests
};

void CloseEntry(Entry& e)
{
    close(e.listenFd);
    close(e.folderFd);
}

// The listening socket of a new entry; false when nothing can be published.
bool Listen(Entry& e, int number)
{
    const std::string folder = GraphFolderPath();
    e.folderFd = OpenGraphFolder(folder);
    if (e.folderFd < 0) return false;
    e.number = number;
    e.name = std::to_string(getpid()) + "-" + std::to_string(number);
    sockaddr_un address{};
    e.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A socket of an ended process that had this process id is stale.
    (void)unlinkat(e.folderFd, e.name.c_str(), 0);
    if (e.listenFd >= 0 && GraphSocketAddress(folder, e.folderFd, e.name, &address) &&
        bind(e.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(e.listenFd, kBacklog) == 0)
        return true;
    if (e.listenFd >= 0) close(e.listenFd);
    close(e.folderFd);
    return false;
}

bool SameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

struct Connection {
    std::unique_ptr<PublisherClient> client;
    Entry* entry;
};

class Publisher {
public:
    void Publish(FilterGraph* graph);
    bool Unpublish(FilterGraph* graph);

private:
    void Wake() const;
    void Run();
    // Entry lock held: closes and erases the leaving entries with their
    // clients; the graphs whose release the thread finishes.
    std::vector<FilterGraph*> DropLeaving(std::vector<Connection>& connections);
    void Accept(Entry& entry, std::vector<Connection>& connections) const;
    // Answers what a client sent, with its graph marked busy; false to close it.
    bool Serve(Connection& connection);
    void JoinExited();
    bool AnyLive() const;

    std::mutex life_;              // lock 1: starting and stopping the thread
    std::mutex lock_;              // lock 2, a leaf: everything below
    std::condition_variable idle_; // busy_ changed away from a leaving graph
    std::list<Entry> entries_;     // stable addresses: the thread keeps pointers; only it erases
    std::thread thread_;
    std::thread::id threadId_;
    FilterGraph* busy_ = nullptr;  // the graph whose request the thread is answering
    int wakeFd_ = -1;              // eventfd: the entries changed or the thread is to stop
    bool stop_ = false;            // the last graph went: the thread cleans up and returns
    bool endOnThread_ = false;     // the last graph went on the thread: it ends by itself
    bool exited_ = false;          // it did; the next Publish joins it
    int numbers_ = 0;              // graphs numbered so far; guarded by life_
    pid_t owner_ = 0;              // the process the state is of; guarded by life_
};

Publisher& Instance()
{
    // Never destroyed: a graph still alive at exit may still unpublish.
    static Publisher* publisher = new Publisher;
    return *publisher;
}

void Publisher::Wake() const
{
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

void Publisher::JoinExited()
{
    if (!exited_) return;
    thread_.join();
    threadId_ = {}; // ids are reused: a later thread of the program's must not pass for it
    close(wakeFd_);
    wakeFd_ = -1;
    exited_ = false;
}

void Publisher::Publish(FilterGraph* graph)
{
    if (Setting("PUBLISH_GRAPHS") == "0") return;
    std::lock_guard life(life_);
    if (owner_ == 0) owner_ = getpid();
    // A child forked without exec has the state but not the thread, and the
    // sockets are its parent's: it publishes nothing.
    if (owner_ != getpid()) return;
    Entry entry;
    entry.graph = graph;
    if (!Listen(entry, numbers_ + 1)) return;
    ++numbers_;
    std::lock_guard lock(lock_);
    JoinExited();
    endOnThread_ = false;
    entries_.push_back(entry);
    if (thread_.joinable()) {
        Wake();
        return;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    try {
        if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category());
        thread_ = std::thread([this] { Run(); });
        threadId_ = thread_.get_id();
    } catch (const std::system_error&) {
        (void)unlinkat(entries_.back().folderFd, entries_.back().name.c_str(), 0);
        CloseEntry(entries_.back());
        entries_.pop_back();
        if (wakeFd_ >= 0) close(wakeFd_);
        wakeFd_ = -1;
    }
}

bool Publisher::AnyLive() const
{
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.leaving; });
}

bool Publisher::Unpublish(FilterGraph* graph)
{
    std::lock_guard life(life_);
    if (owner_ != getpid()) return true; // a forked child leaves its parent's entries alone
    std::unique_lock lock(lock_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.graph == graph && !e.leaving; });
    if (it == entries_.end()) return true;
    it->leaving = true;
    (void)unlinkat(it->folderFd, it->name.c_str(), 0);
    const bool onThread = std::this_thread::get_id() == threadId_;
    bool finishHere = true;
    if (busy_ == graph && onThread) {
        // The request in progress is on this very call stack.
        it->finishOnThread = true;
        finishHere = false;
    } else if (busy_ == graph) {
        // The entry may be erased by the thread once it is idle: not read after this.
        idle_.wait(lock, [&] { return busy_ != graph; });
    }
    Wake();
    if (AnyLive()) return finishHere;
    if (onThread) {
        endOnThread_ = true;
        return finishHere;
    }
    stop_ = true;
    lock.unlock();
    thread_.join();
    lock.lock();
    threadId_ = {};
    close(wakeFd_);
    wakeFd_ = -1;
    stop_ = false;
    return finishHere;
}

std::vector<FilterGraph*> Publisher::DropLeaving(std::vector<Connection>& connections)
{
    std::vector<FilterGraph*> finish;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = *it;
        if (!e.leaving) {
            ++it;
            continue;
        }
        std::erase_if(connections, [&](const Connection& c) { return c.entry == &e; });
        if (e.finishOnThread) finish.push_back(e.graph);
        CloseEntry(e);
        it = entries_.erase(it);
    }
    return finish;
}

void Publisher::Accept(Entry& entry, std::vector<Connection>& connections) const
{
    for (;;) {
        const int fd = accept4(entry.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const size_t served = size_t(std::count_if(connections.begin(), connections.end(),
                                                   [&](const Connection& c) { return c.entry == &entry; }));
        if (!SameUser(fd) || served >= kClientsPerGraph) {
            close(fd);
            continue;
        }
        connections.push_back({std::make_unique<PublisherClient>(fd), &entry});
    }
}

bool Publisher::Serve(Connection& c)
{
    {
        std::lock_guard lock(lock_);
        if (c.entry->leaving) return false;
        busy_ = c.entry->graph;
    }
    const bool keep = c.client->Readable(*c.entry->graph, c.entry->number);
    std::lock_guard lock(lock_);
    busy_ = nullptr;
    if (c.entry->leaving) idle_.notify_all();
    return keep;
}

void Publisher::Run()
{
    pthread_setname_np(pthread_self(), "graph-publish");
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    std::vector<Entry*> listening;
    for (;;) {
        std::vector<FilterGraph*> finish;
        bool stop = false, end = false;
        {
            std::lock_guard lock(lock_);
            finish = DropLeaving(connections);
            stop = stop_;
            end = endOnThread_ && entries_.empty();
            fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
            listening.clear();
            for (Entry& e : entries_)
                if (!e.leaving) {
                    fds.push_back({e.listenFd, POLLIN, 0});
                    listening.push_back(&e);
                }
        }
        // Outside the lock: shutting a graph down calls its filters.
        for (FilterGraph* graph : finish) graph->FinishRelease();
        if (stop) return;
        if (end) {
            // The last graph went on this thread: nobody is left to stop it,
            // so it ends by itself and the next Publish joins it.
            std::lock_guard lock(lock_);
            endOnThread_ = false;
            if (entries_.empty()) {
                exited_ = true;
                return;
            }
            continue;
        }
        if (!finish.empty()) continue; // the releases may have changed the entries
        for (const Connection& c : connections) fds.push_back({c.client->Fd(), c.client->Events(), 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) {
            uint64_t count;
            (void)!read(wakeFd_, &count, sizeof count);
        }
        const size_t first = 1 + listening.size();
        const size_t served = connections.size();
        std::vector<bool> closing(served, false);
        for (size_t i = 0; i < served; ++i) {
            const short events = fds[first + i].revents;
            if (events & (POLLIN | POLLHUP | POLLERR)) closing[i] = !Serve(connections[i]);
            if (!closing[i] && (events & POLLOUT)) closing[i] = !connections[i].client->Writable();
        }
        for (size_t i = served; i-- > 0;)
            if (closing[i]) connections.erase(connections.begin() + long(i));
        for (size_t i = 0; i < listening.size(); ++i)
            if (fds[1 + i].revents & POLLIN) Accept(*listening[i], connections);
    }
}

} // namespace

void GraphPublisher::Publish(FilterGraph* graph) { Instance().Publish(graph); }

bool GraphPublisher::Unpublish(FilterGraph* graph) { return Instance().Unpublish(graph); }

} // namespace platform::dshow
