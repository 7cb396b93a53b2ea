// The module functions of the platform: LoadLibraryW and its companions over
// the module table, and the start of a program.
#include "platform/modules.h"

#include "kernel/modules_search.h"
#include "kernel/modules_table.h"
#include "kernel/text_convert.h"
#include "platform/kernel.h"

#include <string>

using platform::ToUtf16;
using platform::ToUtf8;
using platform::modules::ModuleSearch;
using platform::modules::ModuleTable;
using platform::modules::SearchModule;

namespace {

bool IsEmpty(LPCWSTR name)
{
    return !name || !*name;
}

// An argument as the device's command-line parser reads it back: quoted when
// it is empty or holds white space or a quote; inside quotes a quote is \"
// and the backslashes just before a quote (or the closing one) are doubled.
void AppendArgument(std::u16string& line, std::u16string_view arg)
{
    if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos) {
        line += arg;
        return;
    }
    line += u'"';
    // Counts a run of backslashes not yet written, because how many to write depends on what ends
    // the run.
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // A run of n becomes 2n + 1 before a quote, the extra one escaping the quote, and stays n
        // before anything else: one backslash and a quote come out as three backslashes and a
        // quote.
        line.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, u'\\');
    line += u'"';
}

} // namespace

PLATFORM_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (IsEmpty(lpLibFileName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ModuleSearch search = SearchModule(ToUtf8(lpLibFileName));
    ModuleTable& table = ModuleTable::Instance();
    // A file found by the search settles the outcome: if it fails to load, no other candidate is
    // tried and Load's error stands.
    if (!search.file.empty()) return table.Load(search.file, true);
    // For a name with a folder hostNames is empty, so the loop is skipped and the module counts as
    // not found.
    for (const std::string& name : search.hostNames) {
        if (HMODULE module = table.Load(name, false)) return module;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

PLATFORM_API FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName)
{
    // Values below 0x10000 are ordinals; modules here export by name only.
    if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        // A null name falls in this range too, so it never reaches ToUtf8.
        SetLastError(hModule ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return ModuleTable::Instance().Symbol(hModule, ToUtf8(lpProcName));
}

PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule)
{
    return ModuleTable::Instance().Free(hLibModule);
}

PLATFORM_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    ModuleTable& table = ModuleTable::Instance();
    std::u16string path;
    if (!table.PathOf(hModule ? hModule : table.Program(), path)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!lpFilename && nSize > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Strictly less, to leave room for the terminator: a path of 10 characters needs nSize 11.
    // With nSize 10 it is cut to 9 characters and a terminator, and 10 is returned with
    // ERROR_INSUFFICIENT_BUFFER.
    if (path.size() < nSize) {
        path.copy(lpFilename, path.size());
        lpFilename[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    if (nSize > 0) {
        path.copy(lpFilename, nSize - 1);
        lpFilename[nSize - 1] = 0;
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName)
{
    ModuleTable& table = ModuleTable::Instance();
    if (!lpModuleName) return table.Program();
    if (IsEmpty(lpModuleName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Tries the names in the same order as LoadLibraryW, but through Find, so nothing is loaded
    // and no load count changes.
    const ModuleSearch search = SearchModule(ToUtf8(lpModuleName));
    HMODULE module = nullptr;
    if (!search.file.empty()) module = table.Find(search.file);
    for (size_t i = 0; !module && i < search.hostNames.size(); ++i)
        module = table.Find(search.hostNames[i]);
    if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule)
{
    // Only the handle is checked: the table calls DllMain for process attach and detach alone, so
    // there are no thread calls to turn off.
    if (ModuleTable::Instance().Contains(hLibModule)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

PLATFORM_API int PlatformRunProgram(int argc, char** argv, PLATFORM_WINMAIN entry)
{
    if (!entry) return -1;
    std::u16string line;
    // Starts at 1 to leave the program name out of the line; a null argv or a null element ends
    // the loop.
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (i > 1) line += u' ';
        AppendArgument(line, ToUtf16(argv[i]));
    }
    constexpr int kShowNormal = 1; // SW_SHOWNORMAL
    // The entry gets a writable pointer into line, valid only until it returns.
    return entry(GetModuleHandleW(nullptr), nullptr, line.data(), kShowNormal);
}
