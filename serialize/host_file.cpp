// HostFileSource: read(2), lseek(2) and fstat(2) on one descriptor.
#include "host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serialize {

// The descriptor belongs to this object alone (copying is deleted), so this close cannot pull it
// from under another source.
HostFileSource::~HostFileSource()
{
    if (fd_ >= 0) close(fd_);
}

bool HostFileSource::Open(const std::string& path, std::string* why)
{
    if (fd_ >= 0) close(fd_);
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    // open with O_RDONLY succeeds on a directory and only a later read would fail. EISDIR is set
    // after close, which may change errno itself, so that the text in *why names the real reason.
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd_);
        fd_ = -1;
        errno = EISDIR;
    }
    if (fd_ < 0 && why) *why = std::strerror(errno);
    return fd_ >= 0;
}

size_t HostFileSource::Get(void* data, size_t size)
{
    if (fd_ < 0) return 0;
    for (;;) {
        const ssize_t got = read(fd_, data, size);
        if (got >= 0) return static_cast<size_t>(got);
        // A signal before any byte arrived only repeats the read; other errors return 0, like the
        // end of the file.
        if (errno != EINTR) return 0;
    }
}

bool HostFileSource::SeekTo(uint64_t offset)
{
    return fd_ >= 0 && offset <= uint64_t(INT64_MAX) && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

uint64_t HostFileSource::Size()
{
    struct stat st{};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace serialize
