// Self-registration of a COM server module: the class keys under
// HKEY_CLASSES_ROOT\CLSID and each filter's entry in the filter mapper.
//
// RegisterAllClasses (DllRegisterServer) writes every row's class keys with
// the module's own path, then creates the filter through COM from those keys
// and lets it register itself (IAMovieSetup, whose bodies are SetupFilter).
// UnregisterAllClasses walks the table backwards, removes the mapper entries
// through the filter, then the class keys. Both run on the caller's thread
// and initialise COM (multithreaded) around each filter's own step.
//
// Strings written to the registry (friendly name, module path, threading
// model) hold fewer than MAX_PATH characters; a longer one fails the step with
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), and a module path that does
// not fit in MAX_PATH fails registration with
// HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) before any key is written.
#pragma once

#include <framework/class_template.h>
#include <platform/dshow.h>
#include <platform/registry.h>

namespace framework {

HRESULT RegisterAllClasses(const ClassTable& table);
HRESULT UnregisterAllClasses(const ClassTable& table);

// HKEY_CLASSES_ROOT\CLSID\{clsid} = name, its serverKey subkey = path with
// ThreadingModel = threading. S_OK or HRESULT_FROM_WIN32 of the first
// registry error.
HRESULT RegisterClassKeys(REFCLSID clsid, const WCHAR* name, const WCHAR* path, const WCHAR* threading,
                          const WCHAR* serverKey);
// Deletes HKEY_CLASSES_ROOT\CLSID\{clsid} with everything under it; S_OK.
HRESULT RemoveClassKeys(REFCLSID clsid);
// Deletes parent\name and its subkeys, deepest first. E_FAIL for an empty
// name; S_OK otherwise, also when there was nothing to delete.
HRESULT DeleteKeyTree(HKEY parent, const WCHAR* name);

// Unregisters setup's filter from the mapper and, when registering, registers
// it with its pins and their media types. S_FALSE without setup data;
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) counts as S_OK.
HRESULT RegisterWithMapper(const FilterSetup* setup, IFilterMapper* mapper, bool registering);

// The bodies of IAMovieSetup::Register (registering) and Unregister: create
// the platform's filter mapper and run RegisterWithMapper. Register answers
// S_OK whatever the mapper said; Unregister answers its failure.
HRESULT SetupFilter(const FilterSetup* setup, bool registering);

}  // namespace framework
