// Opens a file in a process of its own for the share-mode tests:
//   kernel_share_helper PATH ACCESS SHARE DISPOSITION
// prints "OK" or "ERR <last error>", keeps the handle open until its standard
// input ends, then closes it and exits.
#include "platform/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) return 2;
    std::string path = argv[1];
    std::u16string wide(path.begin(), path.end());
    auto number = [](const char* text) { return DWORD(std::strtoul(text, nullptr, 0)); };
    HANDLE file = CreateFileW(wide.c_str(), number(argv[2]), number(argv[3]), nullptr, number(argv[4]),
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        std::printf("ERR %u\n", unsigned(GetLastError()));
    else
        std::printf("OK\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
}
