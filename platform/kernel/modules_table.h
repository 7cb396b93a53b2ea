// The table of modules loaded through LoadLibraryW: each host module once,
// with its load count, its full path and the calls of its DllMain.
//
// An HMODULE is the host loader's handle of the module. Only handles in this
// table (and the program's own) are accepted by the module functions, so a
// stale or invented handle is refused instead of reaching the host loader.
#pragma once

#include "platform/modules.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::modules {

class ModuleTable {
public:
    static ModuleTable& Instance();

    // Loads the module at path (or by bare name through the host loader):
    // counts a further load of a module already in the table, else runs
    // DllMain(DLL_PROCESS_ATTACH). NULL with the reason in the last error.
    HMODULE Load(const std::string& path, bool fileExists);
    BOOL Free(HMODULE module);
    // The module's full path, or false for a handle that is not loaded.
    bool PathOf(HMODULE module, std::u16string& path);
    FARPROC Symbol(HMODULE module, const std::string& name);
    bool Contains(HMODULE module);
    // The handle of a loaded module found at path, without counting a load.
    HMODULE Find(const std::string& path);

    // The program itself: always valid, never counted or unloaded.
    HMODULE Program() const { return program_; }

private:
    ModuleTable();

    struct Entry {
        int loads = 0;
        std::u16string path;
    };

    void Unload(HMODULE module);
    static void CallDllMain(HMODULE module, DWORD reason, BOOL& answer);

    HMODULE program_;
    // The loader lock. Held across dlopen, DllMain and dlclose, so that no
    // thread gets a module before its attach has run or after its detach
    // began. Recursive: a DllMain may load and free modules on its own thread.
    // Taken last: nothing here calls out to COM or the registry, and DllMain
    // must not wait for another thread that loads a module.
    std::recursive_mutex lock_;
    std::unordered_map<HMODULE, Entry> entries_; // guarded by lock_
};

} // namespace platform::modules
