#include "kernel/share_lock.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sched.h>

namespace platform::kernel {
namespace {

// The reserved bytes, far above any file's data.
constexpr off_t kBase = off_t(0x7FFF000000000000);
enum Byte : off_t { OpenedRead, OpenedWrite, DeniesRead, DeniesWrite, kCount };

constexpr int kAttempts = 4;

struct flock Range(short type, off_t byte)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kBase + byte;
    lock.l_len = 1;
    return lock;
}

// Whether a descriptor other than fd holds the byte; errors count as free
// (a file system without these locks shares everything).
bool HeldByOther(int fd, off_t byte)
{
    struct flock probe = Range(F_WRLCK, byte);
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

void SetHolds(int fd, const bool (&holds)[kCount], short type)
{
    for (off_t byte = 0; byte < kCount; ++byte) {
        if (!holds[byte]) continue;
        struct flock lock = Range(type, byte);
        while (fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
        }
    }
}

bool Conflicts(int fd, const bool (&checks)[kCount])
{
    for (off_t byte = 0; byte < kCount; ++byte)
        if (checks[byte] && HeldByOther(fd, byte)) return true;
    return false;
}

} // namespace

bool AcquireShare(int fd, const ShareRequest& request, bool fd_readable)
{
    if (!request.read && !request.write) return true; // no data access: nothing to share
    bool holds[kCount] = {request.read, request.write, !request.share_read, !request.share_write};
    bool checks[kCount] = {!request.share_read, !request.share_write, request.read, request.write};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (fd_readable) SetHolds(fd, holds, F_RDLCK);
        if (!Conflicts(fd, checks)) return true;
        if (fd_readable) SetHolds(fd, holds, F_UNLCK);
        // Still in conflict with our holds gone: a real one, not a race.
        if (Conflicts(fd, checks)) return false;
        sched_yield();
    }
    return false;
}

} // namespace platform::kernel
