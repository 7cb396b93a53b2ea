// GraphFolder: the publishing folder's path, its checks and socket addresses.
#include "dshow/graph_folder.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <platform/graph_publishing.h>

#include "registry/hive_path.h"

namespace platform::dshow {

std::string GraphFolderPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return std::string(runtime) + "/corvane-graphs";
    const std::string data = registry::DataFolder();
    return data.empty() ? std::string() : data + "/corvane/graphs";
}

namespace {

// mkdir -p with mode 0700 for what it makes; existing parts are left alone.
void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        (void)mkdir(part.c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

bool Private(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

int OpenGraphFolder(const std::string& path)
{
    if (path.empty()) return -1;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) {
        MakeFolders(path);
        if (lstat(path.c_str(), &st) != 0) return -1;
    }
    if (!Private(st)) return -1;
    // O_NOFOLLOW and a second look at the open folder: a swap between the
    // lstat and the open is caught too.
    const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !Private(st)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool GraphSocketAddress(const std::string& folder, int folderFd, const std::string& name, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    if (path.size() >= sizeof address->sun_path)
        path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace platform::dshow

PLATFORM_API DWORD PlatformGraphFolder(char* buffer, DWORD size)
{
    const std::string path = platform::dshow::GraphFolderPath();
    if (path.empty()) return 0;
    if (!buffer || size < path.size() + 1) return DWORD(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}
