/*
 * Wraps the host loader so that a module attaches on its first load and detaches on its last free,
 * however often it is loaded in between. Load, Free and Unload keep the entries, the load counts
 * and the host's references in step under one lock; the lookups accept only handles that table
 * knows. The program's handle is set in the constructor and compared separately, so it never gets
 * an entry.
 */
#include "kernel/modules_table.h"

#include "kernel/modules_search.h"
#include "kernel/text_convert.h"
#include "platform/kernel.h"

#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

namespace platform::modules {
namespace {

void* HostHandle(HMODULE module)
{
    return reinterpret_cast<void*>(module);
}
HMODULE ModuleOf(void* handle)
{
    return reinterpret_cast<HMODULE>(handle);
}

// The symbol only when the module itself defines it: dlsym also searches
// the module's dependencies (libplatform.so among them), GetProcAddress
// looks at one module's exports.
void* OwnSymbol(void* handle, const char* name)
{
    void* symbol = dlsym(handle, name);
    if (!symbol) return nullptr;
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info;
    // One link map is the module's, the other that of the object holding the symbol's address;
    // equal pointers mean the same module.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return own == found ? symbol : nullptr;
}

std::u16string FullPath(void* handle, const std::string& fallback)
{
    link_map* map = nullptr;
    std::string name = fallback;
    // l_name is where the loader found the module, which a bare name does not tell. If realpath
    // then fails, the unresolved name is kept.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) name = map->l_name;
    if (char* real = realpath(name.c_str(), nullptr)) {
        name = real;
        free(real);
    }
    return ToUtf16(name);
}

} // namespace

ModuleTable& ModuleTable::Instance()
{
    // Never destroyed: modules may be freed from other libraries' exit code.
    static ModuleTable* table = new ModuleTable;
    return *table;
}

ModuleTable::ModuleTable() : program_(ModuleOf(dlopen(nullptr, RTLD_NOW))) {}

void ModuleTable::CallDllMain(HMODULE module, DWORD reason, BOOL& answer)
{
    // A module with no DllMain of its own counts as attached.
    answer = TRUE;
    if (void* entry = OwnSymbol(HostHandle(module), "DllMain"))
        answer = reinterpret_cast<PDLLMAIN>(entry)(module, reason, nullptr);
}

HMODULE ModuleTable::Load(const std::string& path, bool fileExists)
{
    std::lock_guard guard(lock_);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // A bare name that fails may be just one candidate of several, so only a file that exists
        // but will not load is reported.
        if (fileExists) std::fprintf(stderr, "corvane: cannot load %s: %s\n", path.c_str(), dlerror());
        SetLastError(fileExists ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const HMODULE module = ModuleOf(handle);
    if (module == program_) { // the program asked for by its own name
        dlclose(handle);
        return module;
    }
    // Entered before DllMain runs, so the module can use its own handle there, and a nested load
    // of it raises the count instead of attaching twice.
    auto [it, inserted] = entries_.try_emplace(module);
    if (!inserted) {
        dlclose(handle); // the table holds one host reference per module
        ++it->second.loads;
        return module;
    }
    it->second.loads = 1;
    it->second.path = FullPath(handle, path);
    BOOL attached = TRUE;
    CallDllMain(module, DLL_PROCESS_ATTACH, attached);
    if (!attached) {
        // As on the device: a refused attach is followed by the detach.
        Unload(module);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return module;
}

// Call with the lock held. DllMain needs its code still mapped and its handle still accepted, so
// the entry is erased after it and dlclose comes last.
void ModuleTable::Unload(HMODULE module)
{
    BOOL ignored;
    CallDllMain(module, DLL_PROCESS_DETACH, ignored);
    entries_.erase(module);
    dlclose(HostHandle(module));
}

BOOL ModuleTable::Free(HMODULE module)
{
    std::lock_guard guard(lock_);
    if (module == program_) return TRUE;
    auto it = entries_.find(module);
    if (it == entries_.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // After two loads the first Free lowers the count to 1 and the second reaches 0 and unloads.
    if (--it->second.loads == 0) Unload(module);
    return TRUE;
}

bool ModuleTable::PathOf(HMODULE module, std::u16string& path)
{
    if (module == program_) {
        path = ToUtf16(ProgramPath());
        return true;
    }
    std::lock_guard guard(lock_);
    auto it = entries_.find(module);
    if (it == entries_.end()) return false;
    path = it->second.path;
    return true;
}

FARPROC ModuleTable::Symbol(HMODULE module, const std::string& name)
{
    std::lock_guard guard(lock_);
    if (module != program_ && !entries_.contains(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = OwnSymbol(HostHandle(module), name.c_str());
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

bool ModuleTable::Contains(HMODULE module)
{
    if (module == program_) return true;
    std::lock_guard guard(lock_);
    return entries_.contains(module);
}

HMODULE ModuleTable::Find(const std::string& path)
{
    std::lock_guard guard(lock_);
    // RTLD_NOLOAD finds only a module already in the process, but adds a reference, which is given
    // back at once. A module present merely as a dependency has no entry and gives null.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    dlclose(handle);
    const HMODULE module = ModuleOf(handle);
    return module == program_ || entries_.contains(module) ? module : nullptr;
}

} // namespace platform::modules
