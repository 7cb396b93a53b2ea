// Modules: loading libraries by the device's names, their entry points, and the
// start of a program.
//
// LoadLibraryW takes the device's names. A name ending in ".dll" (any case)
// that is not found as given is looked up as the same stem with ".so" (as
// given, then lower-cased): a bare name in the program's folder, then in each
// folder of the setting CORVANE_LIBRARY_PATH (colon-separated), then through
// the host loader; a name with a folder only there. So "MONITOR.DLL" finds
// monitor.so beside the program. Loads are counted per module: the module's
// exported DllMain sees DLL_PROCESS_ATTACH after the first load (FALSE fails
// the load) and DLL_PROCESS_DETACH before the last FreeLibrary. Failures
// leave the reason in the thread's last error (ERROR_MOD_NOT_FOUND,
// ERROR_BAD_EXE_FORMAT, ERROR_PROC_NOT_FOUND, ERROR_INVALID_HANDLE,
// ERROR_DLL_INIT_FAILED, ERROR_INVALID_PARAMETER).
// All functions are safe from any thread.
#pragma once

#include <platform/errors.h>
#include <platform/types.h>

// A file that exists but the host loader cannot load it.
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
// The module's DllMain refused the attach.
#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// An exported function, to be cast to its real type. Declared returning void
// (the device returns INT_PTR, which no caller uses) because void (*)() is the
// host compiler's generic function pointer: casts from it draw no warning.
using FARPROC = void(WINAPI*)();
// The entry point a module may export as "DllMain".
using PDLLMAIN = BOOL(WINAPI*)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

PLATFORM_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// The device's wide-name form of GetProcAddress.
PLATFORM_API FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);
PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule);
// The full path of a loaded module (NULL: the program). A short buffer gets
// nSize-1 characters and the terminator, the result is nSize and the last
// error ERROR_INSUFFICIENT_BUFFER; otherwise the result is the length.
PLATFORM_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// A loaded module by name (the same lookup as LoadLibraryW, without loading
// and without counting), or the program's own instance for NULL.
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// Thread notifications are never sent, so there is nothing to disable.
PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

// The program entry as the device calls it.
using PLATFORM_WINMAIN = int (*)(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine,
                                 int nCmdShow);

// Extension: the start of a program. A program's main calls
// `return PlatformRunProgram(argc, argv, WinMain);`. The arguments after the
// program name (UTF-8) are joined into one UTF-16 command line with single
// spaces. An argument that is empty or holds a space, a tab or a double quote
// is put in double quotes, as the device's parser reads it back: a quote
// inside is written \" and backslashes just before a quote are doubled.
// The entry is called with GetModuleHandleW(NULL), no previous instance, that
// line and SW_SHOWNORMAL (1). Returns what the entry returns.
PLATFORM_API int PlatformRunProgram(int argc, char** argv, PLATFORM_WINMAIN entry);
