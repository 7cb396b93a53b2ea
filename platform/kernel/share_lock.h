// Share modes across handles and processes, on open file description locks.
//
// Every open of a file takes part through its own descriptor. It holds shared
// (read) OFD locks on reserved bytes far past any data, one byte each for
// "opened for reading", "opened for writing", "denies reading" and "denies
// writing". A new open first sets its own holds, then asks (F_OFD_GETLK) whether
// another descriptor holds a byte that conflicts with it: its access against
// the others' denials, its denials against the others' access. Setting before
// checking makes two racing conflicting opens unable to both succeed; one that
// lost only to the race retries. The kernel drops the locks when the
// descriptor is closed, so a process that dies releases its opens.
#pragma once

namespace platform::kernel {

struct ShareRequest {
    bool read = false, write = false;             // the access asked for
    bool share_read = false, share_write = false; // what others may do meanwhile
};

// False when the open conflicts with another (ERROR_SHARING_VIOLATION). A
// descriptor that cannot take read locks (open write-only) only checks. On a
// file system without OFD locks, share modes are not enforced.
bool AcquireShare(int fd, const ShareRequest& request, bool fd_readable);

} // namespace platform::kernel
