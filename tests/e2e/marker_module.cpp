// A library for the end-to-end test of library arguments: its
// DllRegisterServer writes the file named by CORVANE_E2E_MARKER, so the test
// sees that the viewer loaded it by its ".DLL" name and called the export.
#include <platform/errors.h>

#include <stdio.h>
#include <stdlib.h>

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    const char* path = getenv("CORVANE_E2E_MARKER");
    if (!path) return E_FAIL;
    FILE* file = fopen(path, "w");
    if (!file) return E_FAIL;
    fputs("registered\n", file);
    fclose(file);
    return S_OK;
}
