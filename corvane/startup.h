// The start of the viewer: splitting its command line, registering the
// libraries named on it (and the companion libraries whose filters cannot be
// created), rendering the media files named on it, and the program entry
// that runs the main window's message loop.
#pragma once

#include <platform/types.h>

#include <string>
#include <vector>

namespace corvane {

// The arguments of a command line as the device's parser reads them: white
// space separates, double quotes group, \" is a quote, backslashes before a
// quote are halved.
std::vector<std::u16string> SplitCommandLine(const char16_t* line);

// True for an argument whose last four characters are ".dll" in any case.
bool IsLibraryArgument(const std::u16string& argument);
// True for an argument that ends in ".cvg" in any case: a graph file.
bool IsGraphFileArgument(const std::u16string& argument);

// Loads path, calls its DllRegisterServer, unloads it; every failure silent.
void RegisterLibrary(const char16_t* path);

// Registers serialize.dll / monitor.dll when "Serial from file" / the
// monitor filter cannot be created.
void EnsureCompanionFilters();

// The program entry: returns the exit code.
int CorvaneMain(HINSTANCE instance, const char16_t* commandLine, int showCommand);

} // namespace corvane
