// The per-user, per-display directory of top-level windows (see the header).
#include "ui/window/window_directory.h"

#include "ui/window/message_queue.h"
#include "ui/window/text.h"
#include "ui/window/window.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::ui {

namespace {

struct RemoteWindow {
    pid_t pid;
    uintptr_t handle;
};

struct Directory {
    // Guards this struct. A leaf: taken with or without TheWindows().lock.
    std::mutex lock;
    fs::path folder;
    bool listening = false;
    int socket = -1;
    bool published = false;
    std::vector<RemoteWindow> remotes;
};

Directory& TheDirectory()
{
    static Directory* d = new Directory;
    return *d;
}

std::string DisplayName()
{
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) d = std::getenv("WAYLAND_DISPLAY");
    std::string name = d && *d ? d : "headless";
    for (char& c : name)
        if (c == '/' || c == ':' || c == ' ') c = '_';
    return name;
}

fs::path FolderLocked(Directory& d)
{
    if (!d.folder.empty()) return d.folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path base = runtime && *runtime ? fs::path(runtime) / "corvane"
                                        : fs::path("/tmp") / ("corvane-" + std::to_string(getuid()));
    d.folder = base / ("windows-" + DisplayName());
    std::error_code ec;
    fs::create_directories(d.folder, ec);
    fs::permissions(base, fs::perms::owner_all, ec);
    return d.folder;
}

fs::path EntryPath(const fs::path& folder, pid_t pid) { return folder / (std::to_string(pid) + ".windows"); }
fs::path SocketPath(const fs::path& folder, pid_t pid) { return folder / (std::to_string(pid) + ".sock"); }

bool MakeAddress(const fs::path& path, sockaddr_un* addr)
{
    std::string p = path.string();
    if (p.size() >= sizeof addr->sun_path) return false;
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    p.copy(addr->sun_path, p.size());
    return true;
}

std::string Clean(const std::u16string& text)
{
    std::string s = ToUtf8(text);
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// Takes "front <handle> <popup>" datagrams and queues them for the window's thread.
void Listen(int sock)
{
    char buffer[128];
    for (;;) {
        ssize_t n = recv(sock, buffer, sizeof buffer - 1, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        buffer[n] = 0;
        std::istringstream in(buffer);
        std::string verb;
        uintptr_t handle = 0;
        int popup = 0;
        in >> verb >> std::hex >> handle >> std::dec >> popup;
        if (verb != "front") continue;
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(HWND(handle));
        if (!w) continue;
        ThreadQueue& q = QueueLocked(w->thread);
        q.posted.push_back(MSG{w->handle, kComeToFrontMessage, WPARAM(popup), 0, 0, POINT{0, 0}});
        WakeLocked(q);
    }
}

void StartListenerLocked(Directory& d)
{
    if (d.listening) return;
    d.listening = true;
    fs::path path = SocketPath(FolderLocked(d), getpid());
    sockaddr_un addr;
    if (!MakeAddress(path, &addr)) return;
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return;
    unlink(path.c_str());
    if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(sock);
        return;
    }
    d.socket = sock;
    std::thread(Listen, sock).detach();
}

// Removes this process's entry when it ends.
struct Cleanup {
    ~Cleanup()
    {
        Directory& d = TheDirectory();
        std::lock_guard lock(d.lock);
        if (d.folder.empty()) return;
        std::error_code ec;
        fs::remove(EntryPath(d.folder, getpid()), ec);
        if (d.socket >= 0) fs::remove(SocketPath(d.folder, getpid()), ec);
    }
};

bool SendTo(const fs::path& folder, pid_t pid, const std::string& text)
{
    sockaddr_un addr;
    if (!MakeAddress(SocketPath(folder, pid), &addr)) return false;
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return false;
    ssize_t n = sendto(sock, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    close(sock);
    return n == ssize_t(text.size());
}

// A process is live when it exists and its listener takes datagrams.
bool Alive(const fs::path& folder, pid_t pid)
{
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    return SendTo(folder, pid, "ping");
}

}  // namespace

void PublishWindows()
{
    std::string text;
    size_t count = 0;
    {
        std::lock_guard lock(TheWindows().lock);
        for (Window* t : TheWindows().topLevel) {
            if (t->role != Role::App || t->destroying || t->owner) continue;
            std::ostringstream line;
            line << std::hex << uintptr_t(t->handle) << '\t' << Clean(t->cls->name) << '\t' << Clean(t->text) << '\n';
            text += line.str();
            ++count;
        }
    }
    static Cleanup cleanup;
    Directory& d = TheDirectory();
    std::lock_guard lock(d.lock);
    fs::path folder = FolderLocked(d);
    fs::path entry = EntryPath(folder, getpid());
    std::error_code ec;
    if (count == 0) {
        if (d.published) fs::remove(entry, ec);
        d.published = false;
        return;
    }
    StartListenerLocked(d);
    fs::path temp = entry;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << text;
        if (!out) return;
    }
    fs::rename(temp, entry, ec);
    d.published = !ec;
}

HWND FindRemoteWindow(LPCWSTR className, LPCWSTR title)
{
    Directory& d = TheDirectory();
    std::lock_guard lock(d.lock);
    fs::path folder = FolderLocked(d);
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        if (item.path().extension() != ".windows") continue;
        pid_t pid = pid_t(std::atol(item.path().stem().c_str()));
        if (pid <= 0 || pid == getpid()) continue;
        if (!Alive(folder, pid)) {
            fs::remove(item.path(), ec);
            fs::remove(SocketPath(folder, pid), ec);
            continue;
        }
        std::ifstream in(item.path());
        std::string line;
        while (std::getline(in, line)) {
            size_t a = line.find('\t'), b = line.find('\t', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            if (className && !EqualNoCase(FromUtf8(line.substr(a + 1, b - a - 1)), className)) continue;
            if (title && !EqualNoCase(FromUtf8(line.substr(b + 1)), title)) continue;
            uintptr_t handle = std::stoull(line.substr(0, a), nullptr, 16);
            size_t index = 0;
            while (index < d.remotes.size() && (d.remotes[index].pid != pid || d.remotes[index].handle != handle))
                ++index;
            if (index == d.remotes.size()) d.remotes.push_back(RemoteWindow{pid, handle});
            return HWND(((index + 1) << 4) | 0x2);
        }
    }
    return nullptr;
}

bool IsRemoteHandle(HWND hwnd) { return (uintptr_t(hwnd) & 0xF) == 0x2; }

bool BringRemoteToFront(HWND hwnd, bool withPopup)
{
    Directory& d = TheDirectory();
    std::lock_guard lock(d.lock);
    size_t index = (uintptr_t(hwnd) >> 4) - 1;
    if (!IsRemoteHandle(hwnd) || index >= d.remotes.size()) return false;
    const RemoteWindow& r = d.remotes[index];
    std::ostringstream text;
    text << "front " << std::hex << r.handle << ' ' << std::dec << (withPopup ? 1 : 0);
    return SendTo(FolderLocked(d), r.pid, text.str());
}

}  // namespace platform::ui
