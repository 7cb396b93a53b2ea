// Writes the seed corpus of the log fuzz target: a log with every line form
// the monitor writes, one with surrogates (paired and not), one of odd length.
//
//   log_fuzz_seeds CORPUS-FOLDER
#include <cstdio>
#include <string>

namespace {

void Write(const std::string& folder, int n, unsigned char cut, const std::u16string& text, bool odd = false)
{
    std::string bytes(1, static_cast<char>(cut));
    for (char16_t u : text) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    if (odd) bytes.push_back('x');
    if (std::FILE* f = std::fopen((folder + "/seed-" + std::to_string(n) + ".log").c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: log_fuzz_seeds CORPUS-FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    Write(folder, 0, 128,
          u"120: 1c2a40 CheckInputType: Video/RGB565 176x144 15fps\r\n131: 1c2a40 SetType (input):Video/RGB565 176x144 15fps\r\n"
          u"140: 1c2a40 SetType (output):Video/RGB565 176x144 15fps\r\n2451: 1c2a40 Run\r\n2460: GetState 2\r\n"
          u"2461: Filter Video Renderer not ready\r\n2461: Filter Video Renderer can't cue\r\n"
          u"2500: 1c2a40 Sample 4096 bytes time 0 to 666666\r\n2501: 1c2a40 Sample 4096 bytesD time 666666 to 1333332\r\n"
          u"2502: 1c2a40 Sample 188 bytes untimed\r\n2600: 1c2a40 Late: 3 ms\r\n");
    Write(folder, 1, 40, u"1: ab Run\r\n2: Filter \U0001F600\xd800 not ready\r\n3: \xdc00 x\n");
    Write(folder, 2, 200, u"1: ab Sample 1 bytes untimed\r\n2: ab Sample", true);
    return 0;
}
