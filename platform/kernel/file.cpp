// Files: CreateFileW with access, share modes and dispositions, and the calls
// on an open file. A handle is a host descriptor of its own (its own file
// position and share-mode locks), closed when the handle is closed.
#include "kernel/fault_hook.h"
#include "kernel/handle_table.h"
#include "kernel/host_path.h"
#include "kernel/share_lock.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::kernel {
namespace {

// Implements files on host descriptors. CreateFileW turns its arguments into an OpenRequest and a
// ShareRequest; OpenFile opens the descriptor, takes the share locks, truncates if asked, and only
// then registers a handle. The other calls get the FileObject through FileFor, which also checks
// the access asked for at opening. The object owns the descriptor and is held by shared pointer,
// so a call in progress keeps it open even if the handle is closed meanwhile.
class FileObject : public KernelObject {
public:
    static constexpr HandleKind kKind = HandleKind::File;

    FileObject(int fd, bool can_read, bool can_write)
        : KernelObject(kKind), fd(fd), can_read(can_read), can_write(can_write)
    {
    }
    ~FileObject() override { close(fd); } // also drops its share-mode locks

    const int fd;
    // What the caller asked for, not what the descriptor allows: a write-only request is normally
    // opened O_RDWR, so FileFor has to refuse reads itself.
    const bool can_read, can_write;
};

// The file of a handle and, when asked, a check of its access.
std::shared_ptr<FileObject> FileFor(HANDLE handle, bool need_read = false, bool need_write = false)
{
    std::shared_ptr<FileObject> file = Lookup<FileObject>(handle);
    if (file && ((need_read && !file->can_read) || (need_write && !file->can_write))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

// The same check for a pinned file (ReadFile, WriteFile: no lock, no count).
bool Usable(const Pinned<FileObject>& file, bool need_read, bool need_write)
{
    if (!file) return false;
    if ((need_read && !file->can_read) || (need_write && !file->can_write)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

struct OpenRequest {
    std::string path;
    bool read = false, write = false;
    DWORD disposition = 0;
    // Host flags besides the access mode. O_NONBLOCK, so that a FIFO without
    // a writer or a device that waits for a carrier cannot hold the open for
    // good; it is cleared again once the descriptor is known to be a file.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    mode_t mode = 0666; // of a created file
};

// Opens the host file; `existed` tells whether it was there before. -1 with
// errno on failure.
int OpenHost(const OpenRequest& request, int access_mode, bool& existed)
{
    const char* path = request.path.c_str();
    switch (request.disposition) {
    case CREATE_NEW:
        existed = false;
        // O_EXCL makes the test and the creation one step, so an existing file fails with EEXIST
        // and is never opened here.
        return open(path, access_mode | request.flags | O_CREAT | O_EXCL, request.mode);
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
        existed = true;
        return open(path, access_mode | request.flags);
    default: // CREATE_ALWAYS, OPEN_ALWAYS: open, else create; a racing creator makes us open again
        // A single open with O_CREAT would not tell whether the file was new, which OpenFile needs
        // to know. If another process creates the file between the two calls, the second fails
        // with EEXIST and the loop opens that file; if it has vanished again, the loop tries to
        // create it once more.
        for (;;) {
            int fd = open(path, access_mode | request.flags);
            if (fd >= 0 || errno != ENOENT) {
                existed = true;
                return fd;
            }
            fd = open(path, access_mode | request.flags | O_CREAT | O_EXCL, request.mode);
            if (fd >= 0 || errno != EEXIST) {
                existed = false;
                return fd;
            }
        }
    }
}

// Opens with the descriptor readable whenever the host allows, so that it can
// hold its share locks; `readable` tells whether it is.
int OpenReadableIfPossible(const OpenRequest& request, bool& existed, bool& readable)
{
    readable = true;
    int fd = OpenHost(request, request.write ? O_RDWR : O_RDONLY, existed);
    // Only a pure write request may fall back to O_WRONLY, as when the file's permissions allow
    // writing but not reading. A caller who also wants to read gets the EACCES failure.
    if (fd < 0 && errno == EACCES && request.write && !request.read) {
        readable = false;
        fd = OpenHost(request, O_WRONLY, existed);
    }
    return fd;
}

// ERROR_SUCCESS when the open descriptor is a regular file, which it then
// makes blocking again; else why it cannot be a file handle. Pipes, sockets
// and devices are refused: nothing that reads a file can wait on them.
DWORD CheckRegularFile(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    if (!S_ISREG(info.st_mode)) return ERROR_OPEN_FAILED;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return ERROR_GEN_FAILURE;
    return ERROR_SUCCESS;
}

HANDLE OpenFile(const OpenRequest& request, const ShareRequest& share)
{
    bool existed = false, readable = false;
    int fd = OpenReadableIfPossible(request, existed, readable);
    if (fd < 0) {
        // ENXIO: a FIFO without a reader opened for writing, or a device node without its device.
        if (errno == ENXIO || errno == ENODEV)
            SetLastError(ERROR_OPEN_FAILED);
        else
            SetErrorFromErrno(errno, request.path);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObject>(fd, request.read, request.write);
    if (DWORD error = CheckRegularFile(fd); error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (!AcquireShare(fd, share, readable)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    bool truncate =
        request.disposition == TRUNCATE_EXISTING || (request.disposition == CREATE_ALWAYS && existed);
    if (truncate && ftruncate(fd, 0) != 0) {
        SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = HandleTable::Insert(std::move(file));
    if (!handle) return INVALID_HANDLE_VALUE;
    bool reports_existing = request.disposition == OPEN_ALWAYS || request.disposition == CREATE_ALWAYS;
    SetLastError(reports_existing && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

} // namespace
} // namespace platform::kernel

using namespace platform::kernel;

PLATFORM_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    OpenRequest request;
    if (!HostPath(lpFileName, request.path)) return INVALID_HANDLE_VALUE;
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    request.read = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL);
    request.write = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL);
    request.disposition = dwCreationDisposition;
    // ftruncate needs a descriptor open for writing, so this combination is refused before the
    // file is touched.
    if (dwCreationDisposition == TRUNCATE_EXISTING && !request.write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) request.flags |= O_DSYNC;
    // The mode matters only if this call creates the file. The new descriptor can still write to
    // it, since permissions are checked on later opens.
    if (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) request.mode = 0444;
    ShareRequest share;
    share.read = request.read;
    share.write = request.write;
    share.share_read = dwShareMode & FILE_SHARE_READ;
    share.share_write = dwShareMode & FILE_SHARE_WRITE;
    // Placed after the argument checks, so a malformed request is not counted, and before the
    // open, so an injected failure leaves no file behind.
    if (platform::fault::ShouldFail(PLATFORM_FAULT_CREATEFILE)) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    return OpenFile(request, share);
}

PLATFORM_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                           LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    Pinned<FileObject> file(hFile);
    if (!Usable(file, true, false)) return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) return Fail(ERROR_INVALID_PARAMETER);
    if (platform::fault::ShouldFail(PLATFORM_FAULT_READFILE)) return Fail(ERROR_READ_FAULT);
    auto* to = static_cast<char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        ssize_t n = read(file->fd, to + done, nNumberOfBytesToRead - done);
        if (n == 0) break; // the end of the file
        if (n < 0) {
            if (errno == EINTR) continue;
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
            SetErrorFromErrno(errno);
            return FALSE;
        }
        done += DWORD(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}

PLATFORM_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                            LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    Pinned<FileObject> file(hFile);
    if (!Usable(file, false, true)) return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) return Fail(ERROR_INVALID_PARAMETER);
    if (platform::fault::ShouldFail(PLATFORM_FAULT_WRITEFILE)) return Fail(ERROR_DISK_FULL);
    auto* from = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    // One write(2) for the whole buffer; only a short write is continued.
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = write(file->fd, from + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            SetErrorFromErrno(errno);
            return FALSE;
        }
        done += DWORD(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

PLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                                  DWORD dwMoveMethod)
{
    std::shared_ptr<FileObject> file = FileFor(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    // With a high part, the two halves form one signed 64-bit distance: high 1 and low 0 give
    // 4294967296, high -1 and low -10 give -10. The unsigned cast stops a negative low half from
    // overwriting the high one. Without a high part, the low one is sign-extended.
    int64_t distance =
        lpDistanceToMoveHigh
            ? int64_t((uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32) | uint32_t(lDistanceToMove))
            : int64_t(lDistanceToMove);
    int64_t origin = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        origin = lseek(file->fd, 0, SEEK_CUR);
    } else if (dwMoveMethod == FILE_END) {
        struct stat info;
        // The size comes from fstat and not from a seek to the end, so the position has not moved
        // if a check below refuses the target.
        origin = fstat(file->fd, &info) == 0 ? int64_t(info.st_size) : -1;
    } else if (dwMoveMethod != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (origin < 0) {
        SetErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target;
    // Without a high pointer the caller could not receive more than 32 bits, so a target above
    // 0xFFFFFFFF is refused before the position changes.
    if (__builtin_add_overflow(origin, distance, &target) ||
        (!lpDistanceToMoveHigh && target > INT64_C(0xFFFFFFFF))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // A query of the position (0 from the current one) is already there: no second system call.
    const bool query = dwMoveMethod == FILE_CURRENT && distance == 0;
    if (!query && lseek(file->fd, off_t(target), SEEK_SET) < 0) {
        SetErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(uint64_t(target) >> 32);
    // A low half of 0xFFFFFFFF looks the same as INVALID_SET_FILE_POINTER; the cleared last error
    // tells the caller that the move succeeded.
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(target));
}

PLATFORM_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    std::shared_ptr<FileObject> file = FileFor(hFile);
    if (!file) return INVALID_FILE_SIZE;
    struct stat info;
    if (fstat(file->fd, &info) != 0) {
        SetErrorFromErrno(errno);
        return INVALID_FILE_SIZE;
    }
    // A size of 5000000000 is returned as high 1 and low 705032704. As in SetFilePointer, the last
    // error is cleared because a valid low half can equal the failure value.
    uint64_t size = uint64_t(info.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

PLATFORM_API BOOL SetEndOfFile(HANDLE hFile)
{
    std::shared_ptr<FileObject> file = FileFor(hFile, false, true);
    if (!file) return FALSE;
    // The current position becomes the new size: data beyond it is cut off, and a position past
    // the old end extends the file with zero bytes.
    off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd, position) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile)
{
    std::shared_ptr<FileObject> file = FileFor(hFile, false, true);
    if (!file) return FALSE;
    if (fsync(file->fd) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
