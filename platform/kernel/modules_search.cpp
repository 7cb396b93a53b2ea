/*
 * Resolves a module name to an existing file or, failing that, a bare name to names for the host
 * loader, without loading anything. SearchModule turns backslashes into slashes, has
 * CandidateNames spell out the variants, and checks them folder by folder. The program's path and
 * folder are worked out on first use and kept from then on.
 */
#include "kernel/modules_search.h"

#include "kernel/settings.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::modules {
namespace {

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithDll(std::string_view name)
{
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(), AsciiLower);
    return tail == ".dll";
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empty parts of the setting are skipped, so "a::b:" adds a and b. The program's folder is there
// even when the setting is empty.
std::vector<std::string> SearchFolders()
{
    std::vector<std::string> folders{ProgramFolder()};
    const std::string setting = Setting("LIBRARY_PATH");
    size_t start = 0;
    while (start <= setting.size()) {
        size_t end = setting.find(':', start);
        if (end == std::string::npos) end = setting.size();
        if (end > start) folders.push_back(setting.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::string ReadProgramPath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the length comes from n. A failure gives an empty path,
    // which ProgramFolder turns into ".".
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

} // namespace

// "lib/Foo.DLL" gives itself, "lib/Foo.so" and "lib/foo.so"; "foo.dll" gives only two names, since
// lower-casing changes nothing. Folders are recognised by '/' alone, so backslashes must be
// converted before the call.
std::vector<std::string> CandidateNames(std::string_view name)
{
    std::vector<std::string> names{std::string(name)};
    if (!EndsWithDll(name)) return names;
    std::string mapped(name.substr(0, name.size() - 4));
    mapped += ".so";
    names.push_back(mapped);
    // Lower-case the file part only: the folders are the host's and keep their case.
    const size_t slash = mapped.find_last_of('/');
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    std::transform(mapped.begin() + static_cast<std::ptrdiff_t>(from), mapped.end(),
                   mapped.begin() + static_cast<std::ptrdiff_t>(from), AsciiLower);
    if (mapped != names.back()) names.push_back(mapped);
    return names;
}

ModuleSearch SearchModule(std::string_view given)
{
    std::string name(given);
    std::replace(name.begin(), name.end(), '\\', '/');
    ModuleSearch result;
    const std::vector<std::string> names = CandidateNames(name);
    if (name.find('/') != std::string::npos) {
        for (const std::string& candidate : names) {
            if (IsRegularFile(candidate)) {
                result.file = candidate;
                break;
            }
        }
        return result;
    }
    // Folders form the outer loop, so any variant in an earlier folder wins over the exact name in
    // a later one.
    for (const std::string& folder : SearchFolders()) {
        for (const std::string& candidate : names) {
            std::string path = folder + "/" + candidate;
            if (IsRegularFile(path)) {
                result.file = std::move(path);
                return result;
            }
        }
    }
    result.hostNames = names;
    return result;
}

const std::string& ProgramPath()
{
    static const std::string path = ReadProgramPath();
    return path;
}

const std::string& ProgramFolder()
{
    static const std::string folder = [] {
        const std::string& path = ProgramPath();
        const size_t slash = path.find_last_of('/');
        // A program directly under the root gives an empty string, which SearchModule still joins
        // to "/name".
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }();
    return folder;
}

} // namespace platform::modules
