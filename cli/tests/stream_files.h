// Stream files for the stream command tests, made with the serialize tests'
// byte builder: video types of a given size and pixel format, PCM audio, and
// a temporary folder to write them into.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <memory_stream.h>

namespace cli_test {

using serialize::testing::ByteBuilder;
using serialize::testing::Bytes;

// A VIDEOINFOHEADER for width x height (negative: top-down) at 25 fps.
inline Bytes VideoFormat(int width, int height, int bits)
{
    VIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = 400000;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = static_cast<WORD>(bits);
    const auto* p = reinterpret_cast<const unsigned char*>(&vih);
    return Bytes(p, p + sizeof vih);
}

inline Bytes WaveFormat(int channels, int rate, int bits)
{
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = static_cast<WORD>(channels);
    wf.nSamplesPerSec = static_cast<DWORD>(rate);
    wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
    wf.wBitsPerSample = static_cast<WORD>(bits);
    const auto* p = reinterpret_cast<const unsigned char*>(&wf);
    return Bytes(p, p + sizeof wf);
}

// Runs a shell command (ffprobe, ffmpeg) and gives its standard output.
inline std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-cli-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

private:
    std::string path_;
};

} // namespace cli_test
