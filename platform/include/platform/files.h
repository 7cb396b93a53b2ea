// Files and folders: CreateFileW with desired access, share modes and
// creation dispositions; reading, writing and positioning; folder listing.
//
// Paths are UTF-16; a backslash is a path separator, as on the device, and
// the path is used on the host as UTF-8. Share modes hold within a process
// and across processes: an open that conflicts with the access or the share
// mode of an open handle fails with ERROR_SHARING_VIOLATION, and a process
// that dies releases its opens. WriteFile is one write(2) of the host (a
// short write is continued), so what it wrote is visible to every reader at
// once; nothing is buffered. A handle's calls may come from any thread.
#pragma once

#include "platform/handles.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

// The device's overlapped record; the device's files do not support
// overlapped I/O, so a non-null one is refused.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// Opens or creates a file. OPEN_ALWAYS and CREATE_ALWAYS on an existing file
// succeed and set ERROR_ALREADY_EXISTS; every other success sets
// ERROR_SUCCESS. CREATE_ALWAYS and TRUNCATE_EXISTING truncate only after the
// share check has passed, so a refused open never destroys data. Folders
// cannot be opened (ERROR_ACCESS_DENIED), nor can pipes, sockets or devices
// (ERROR_OPEN_FAILED, at once: the open never waits for a writer or a
// reader). Close with CloseHandle.
PLATFORM_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Reads until the buffer is full or the end of the file: *lpNumberOfBytesRead
// is 0 at the end. The count pointers may be null.
PLATFORM_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                           LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
PLATFORM_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                            LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

// Moves the file pointer and returns the low 32 bits of the new position
// (the high 32 bits go to *lpDistanceToMoveHigh when it is given; without it
// the distance is a signed 32-bit value and the position must fit 32 bits).
// INVALID_SET_FILE_POINTER on failure, with ERROR_NEGATIVE_SEEK for a target
// before the start; a success always sets ERROR_SUCCESS, so a position whose
// low part is 0xFFFFFFFF can be told apart.
PLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                                  DWORD dwMoveMethod);
PLATFORM_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
PLATFORM_API BOOL SetEndOfFile(HANDLE hFile);
PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile);

PLATFORM_API BOOL DeleteFileW(LPCWSTR lpFileName);
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR lpPathName);
// FILE_ATTRIBUTE_DIRECTORY for a folder; READONLY for a file without its
// owner's write permission; HIDDEN for a name that starts with a dot; NORMAL
// when none applies. INVALID_FILE_ATTRIBUTES when there is nothing there.
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR lpFileName);

// The device's form of the find record.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using PWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Lists the entries of a folder whose names match the last component of
// lpFileName ('*' and '?' wildcards, letters compared without case; "*.*"
// matches every name). Entries come in name order; "." and ".." are not
// listed, as on the device. No match: INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when the folder is missing).
// The end of the list: FindNextFileW fails with ERROR_NO_MORE_FILES. The
// entries are read at FindFirstFileW. Close the search with FindClose.
PLATFORM_API HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
PLATFORM_API BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
