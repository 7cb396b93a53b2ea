// Folder and file-system calls: attributes, deletion, folders, and the
// folder search of FindFirstFileW / FindNextFileW.
#include "kernel/folders.h"

#include "kernel/handle_table.h"
#include "kernel/host_path.h"
#include "kernel/text_convert.h"
#include "kernel/text_match.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace platform::kernel {

// Maps path calls onto the host's file system and runs folder searches over a sorted snapshot.
// FindFirstFileW splits its path into folder and pattern; ListFolder reads the folder and has
// MakeEntry fill a record for each matching name. The records sit in a FileSearch behind a handle,
// from which FindNextFileW takes one per call. AttributesOf serves both the search and
// GetFileAttributesW, so the two describe a file by the same rules.
DWORD AttributesOf(std::string_view name, const struct stat& info)
{
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!(info.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME FileTimeOf(const struct timespec& when)
{
    // 100-nanosecond units since 1601-01-01.
    constexpr int64_t kEpochDifference = INT64_C(11644473600);
    // The seconds are shifted before the cast to unsigned, so times between 1601 and 1970 also
    // come out right. Second 0 of the host clock gives 116444736000000000; of 250 ns, 2 units are
    // kept and the rest is dropped.
    uint64_t ticks =
        uint64_t(int64_t(when.tv_sec) + kEpochDifference) * 10000000u + uint64_t(when.tv_nsec) / 100u;
    return {DWORD(ticks), DWORD(ticks >> 32)};
}

namespace {

std::string_view LastComponent(const std::string& path)
{
    // Returns a view into path, which must outlive it. "/tmp/.x" gives ".x", and a path ending in
    // a slash gives an empty view.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

class FileSearch : public KernelObject {
public:
    static constexpr HandleKind kKind = HandleKind::FileSearch;

    explicit FileSearch(std::vector<WIN32_FIND_DATAW> entries)
        : KernelObject(kKind), entries_(std::move(entries))
    {
    }

    // The next entry, or false at the end.
    bool Next(WIN32_FIND_DATAW& out)
    {
        // Each caller gets its own index, so two threads on one handle never receive the same
        // entry. At the end, out is left untouched.
        size_t index = next_.fetch_add(1);
        if (index >= entries_.size()) return false;
        out = entries_[index];
        return true;
    }

private:
    const std::vector<WIN32_FIND_DATAW> entries_; // in name order
    std::atomic<size_t> next_{0};
};

bool MakeEntry(const std::string& folder, const char* name, WIN32_FIND_DATAW& entry)
{
    std::string path = folder + "/" + name;
    struct stat info;
    // stat follows links and fails on a broken one; lstat then describes the link itself, so it is
    // still listed.
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) return false; // gone meanwhile
    std::u16string wide = ToUtf16(name);
    // The name field also needs its terminator, which the clearing below supplies. Longer names
    // are left out and not cut, since a cut name would not open the file.
    if (wide.size() >= MAX_PATH) return false;
    entry = {};
    entry.dwFileAttributes = AttributesOf(name, info);
    entry.ftCreationTime = FileTimeOf(info.st_ctim);
    entry.ftLastAccessTime = FileTimeOf(info.st_atim);
    entry.ftLastWriteTime = FileTimeOf(info.st_mtim);
    // Folders report size 0, whatever the host stores for them.
    entry.nFileSizeHigh = S_ISDIR(info.st_mode) ? 0 : DWORD(uint64_t(info.st_size) >> 32);
    entry.nFileSizeLow = S_ISDIR(info.st_mode) ? 0 : DWORD(info.st_size);
    std::copy(wide.begin(), wide.end(), entry.cFileName);
    return true;
}

// The entries of `folder` whose names match; false with the last error set
// when the folder cannot be read.
bool ListFolder(const std::string& folder, std::u16string_view pattern, std::vector<WIN32_FIND_DATAW>& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        int error = errno;
        // Here a missing name is the folder part of the path, hence path not found and not file
        // not found.
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error));
        return false;
    }
    while (dirent* item = readdir(dir)) {
        std::string_view name = item->d_name;
        // These two are never listed, so a search for "*" in an empty folder ends in
        // ERROR_FILE_NOT_FOUND.
        if (name == "." || name == "..") continue;
        WIN32_FIND_DATAW entry;
        // The name is matched first, so the host is asked for file data only where the pattern
        // fits.
        if (MatchWildcard(pattern, ToUtf16(name)) && MakeEntry(folder, item->d_name, entry))
            out.push_back(entry);
    }
    closedir(dir);
    // readdir gives no useful order. Names that compare equal without case are ordered by their
    // exact units, so the result does not depend on the order of reading.
    std::sort(out.begin(), out.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        std::u16string_view x = a.cFileName, y = b.cFileName;
        int order = CompareNoCase(x, y);
        return order != 0 ? order < 0 : x < y;
    });
    return true;
}

} // namespace
} // namespace platform::kernel

using namespace platform::kernel;

PLATFORM_API DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    std::string path;
    if (!HostPath(lpFileName, path)) return INVALID_FILE_ATTRIBUTES;
    struct stat info;
    // Follows links, so the attributes are those of the target, while the hidden flag comes from
    // the name in the path.
    if (stat(path.c_str(), &info) != 0) {
        SetErrorFromErrno(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(LastComponent(path), info);
}

PLATFORM_API BOOL DeleteFileW(LPCWSTR lpFileName)
{
    std::string path;
    if (!HostPath(lpFileName, path)) return FALSE;
    // For a link, this removes the link and leaves its target.
    if (unlink(path.c_str()) != 0) {
        SetErrorFromErrno(errno, path);
        return FALSE;
    }
    return TRUE;
}

PLATFORM_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    std::string path;
    if (!HostPath(lpPathName, path)) return FALSE;
    if (mkdir(path.c_str(), 0777) != 0) {
        int error = errno;
        // mkdir reports ENOENT when a parent folder is missing, which callers expect as a path
        // error.
        SetLastError(error == EEXIST   ? ERROR_ALREADY_EXISTS
                     : error == ENOENT ? ERROR_PATH_NOT_FOUND
                                       : Win32ErrorFromErrno(error, path));
        return FALSE;
    }
    return TRUE;
}

PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR lpPathName)
{
    std::string path;
    if (!HostPath(lpPathName, path)) return FALSE;
    // The host removes only empty folders, so one with contents fails here and keeps them.
    if (rmdir(path.c_str()) != 0) {
        SetErrorFromErrno(errno, path);
        return FALSE;
    }
    return TRUE;
}

PLATFORM_API HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    std::string path;
    if (!HostPath(lpFileName, path)) return INVALID_HANDLE_VALUE;
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::u16string pattern = platform::ToUtf16(LastComponent(path));
    if (pattern == u"*.*") pattern.assign(1, u'*'); // every name, with a dot or without
    std::vector<WIN32_FIND_DATAW> entries;
    if (!ListFolder(folder, pattern, entries)) return INVALID_HANDLE_VALUE;
    if (entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FileSearch>(std::move(entries));
    // The list is not empty, so this always fills the record; it has to precede the move into the
    // handle table.
    search->Next(*lpFindFileData);
    HANDLE handle = HandleTable::Insert(std::move(search));
    return handle ? handle : INVALID_HANDLE_VALUE;
}

PLATFORM_API BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    auto search = Lookup<FileSearch>(hFindFile);
    if (!search) return FALSE;
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Reaching the end leaves the search in place, and further calls give the same error.
    if (!search->Next(*lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}
