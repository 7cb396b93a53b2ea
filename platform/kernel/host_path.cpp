/*
 * Turns device paths into host paths and errno values into Win32 codes. The error functions expect
 * the slash form that HostPath produces, since they split a path at '/'. The path matters for
 * ENOENT alone, where a stat of the parent folder picks between two codes.
 */
#include "kernel/host_path.h"

#include "kernel/text_convert.h"
#include "platform/handles.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform::kernel {
namespace {

// Whether the folder that would hold `path` exists.
bool ParentExists(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true; // relative to the current folder
    // For "/a" the slash is at 0 and substr(0, 0) would be empty, so the root is named outright.
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool HostPath(LPCWSTR path, std::string& out)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    out = ToUtf8(path);
    // Works on the UTF-8 bytes: no multi-byte sequence contains the byte of a backslash, so only
    // real separators change.
    for (char& c : out)
        if (c == '\\') c = '/';
    return true;
}

// The errno comes in as a value, so the stat done for ENOENT cannot disturb it. With the default
// empty path the parent counts as present and ENOENT gives ERROR_FILE_NOT_FOUND.
DWORD Win32ErrorFromErrno(int error, const std::string& path)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ParentExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
        return ERROR_BUSY;
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    default:
        return ERROR_GEN_FAILURE;
    }
}

void SetErrorFromErrno(int error, const std::string& path)
{
    SetLastError(Win32ErrorFromErrno(error, path));
}

} // namespace platform::kernel
