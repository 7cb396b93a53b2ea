// corvane: the filter graph viewer. `corvane [library.dll | media file]...`
#include "startup.h"

#include <platform/modules.h>

namespace {
int WinMainEntry(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand)
{
    return corvane::CorvaneMain(instance, commandLine, showCommand);
}
} // namespace

int main(int argc, char** argv) { return PlatformRunProgram(argc, argv, WinMainEntry); }
