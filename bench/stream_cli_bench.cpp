// corvane-cli's stream commands against their floors, measured in the same
// run on the same files, as whole processes:
//   - `stream dump > /dev/null` and `stream verify` on 4 KiB samples (1 GiB,
//     from the page cache) against reading the file with read(2) in 64 KiB
//     blocks (goal: at least 80 %); each process's start (about 6 ms of
//     dynamic linking) is in the figure;
//   - records a second of both at 188-byte samples (goal: 2,000,000);
//   - `stream export` of decoded video to .mp4 against `ffmpeg -f rawvideo
//     ... -c:v libx264` on the same frames (goal: within 1.2x).
// Files go to a scratch folder (argument 1, else a new one in /tmp) and are
// removed at the end. Each figure is the median of a few runs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stream_file.h>

namespace {

using Clock = std::chrono::steady_clock;

class FileSinkOut final : public serialize::ByteSink {
public:
    explicit FileSinkOut(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
    ~FileSinkOut() { std::fclose(file_); }
    void Put(const void* data, size_t size) override { std::fwrite(data, 1, size, file_); }

private:
    std::FILE* file_;
};

// A file as Serial to File writes it: a header, then per sample a properties
// record and a timed body.
uint64_t WriteStream(const std::string& path, int samples, int size)
{
    FileSinkOut sink(path);
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Stream;
    serialize::WriteTypeRecord(sink, mt, ALLOCATOR_PROPERTIES{4, size, 1, 0});
    std::vector<BYTE> data(static_cast<size_t>(size), 0x5A);
    serialize::SampleGroup g;
    g.hasProperties = true;
    g.sampleFlags = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    g.timed = g.syncPoint = true;
    g.length = size;
    for (int i = 0; i < samples; ++i) {
        g.start = int64_t(i) * 1000;
        g.stop = g.start + 1000;
        serialize::WriteSampleGroup(sink, g, data.data());
    }
    return 1 + 2 * uint64_t(samples);   // records
}

// Seconds a shell command takes, median of runs.
double Time(const std::string& command, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The floor: read(2) in 64 KiB blocks, in a process of its own as the commands are.
double TimeRead(const std::string& path, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(path.c_str(), O_RDONLY);
            std::vector<char> block(64 * 1024);
            while (read(fd, block.data(), block.size()) > 0) {
            }
            _exit(0);
        }
        waitpid(pid, nullptr, 0);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void ReadingFigures(const std::string& dir, const std::string& cli, int runs)
{
    const std::string big = dir + "/4k.stream", small = dir + "/188.stream";
    const uint64_t bigRecords = WriteStream(big, 256 * 1024, 4096);   // 1 GiB
    const uint64_t smallRecords = WriteStream(small, 1000 * 1000, 188);
    const double mib = std::filesystem::file_size(big) / 1048576.0;
    TimeRead(big, 1);   // into the page cache
    const double floor = TimeRead(big, runs);
    const double dump = Time(cli + " stream dump " + Quote(big) + " > /dev/null", runs);
    const double verify = Time(cli + " stream verify " + Quote(big) + " > /dev/null", runs);
    std::printf("4 KiB samples, %.0f MiB, %llu records\n", mib, static_cast<unsigned long long>(bigRecords));
    std::printf("  read(2) 64 KiB blocks  %8.0f MiB/s   (floor)\n", mib / floor);
    std::printf("  stream dump >/dev/null %8.0f MiB/s   %5.1f %% of the floor (goal >= 80 %%)\n", mib / dump, 100 * floor / dump);
    std::printf("  stream verify          %8.0f MiB/s   %5.1f %% of the floor (goal >= 80 %%)\n", mib / verify, 100 * floor / verify);

    TimeRead(small, 1);
    const double smallFloor = TimeRead(small, runs);
    const double smallDump = Time(cli + " stream dump " + Quote(small) + " > /dev/null", runs);
    const double smallVerify = Time(cli + " stream verify " + Quote(small) + " > /dev/null", runs);
    std::printf("188-byte samples, %.0f MiB, %llu records\n", std::filesystem::file_size(small) / 1048576.0,
                static_cast<unsigned long long>(smallRecords));
    std::printf("  read(2) 64 KiB blocks  %10.0f records/s (floor)\n", smallRecords / smallFloor);
    std::printf("  stream dump >/dev/null %10.0f records/s (goal >= 2,000,000)\n", smallRecords / smallDump);
    std::printf("  stream verify          %10.0f records/s (goal >= 2,000,000)\n", smallRecords / smallVerify);
    std::filesystem::remove(big);
    std::filesystem::remove(small);
}

// Decoded frames of the benchmark clip as raw BGR24 (top row first) and as a
// stream file of RGB24 samples (bottom row first, as the decoder writes them).
void ExportFigures(const std::string& dir, const std::string& cli, const std::string& clip, int frames, int runs)
{
    const std::string raw = dir + "/frames.bgr", stream = dir + "/frames.stream";
    const int w = 640, h = 480;
    if (std::system(("ffmpeg -v error -y -i " + Quote(clip) + " -frames:v " + std::to_string(frames) +
                     " -f rawvideo -pix_fmt bgr24 " + Quote(raw)).c_str()) != 0) {
        std::printf("export: no frames from %s (scripts/make-media.sh)\n", clip.c_str());
        return;
    }
    {
        FileSinkOut sink(stream);
        VIDEOINFOHEADER vih{};
        vih.AvgTimePerFrame = 400000;
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = w;
        vih.bmiHeader.biHeight = h;
        vih.bmiHeader.biPlanes = 1;
        vih.bmiHeader.biBitCount = 24;
        AM_MEDIA_TYPE mt{};
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_RGB24;
        mt.formattype = FORMAT_VideoInfo;
        mt.cbFormat = sizeof vih;
        mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
        serialize::WriteTypeRecord(sink, mt, ALLOCATOR_PROPERTIES{2, w * h * 3, 1, 0});
        std::FILE* in = std::fopen(raw.c_str(), "rb");
        std::vector<BYTE> top(size_t(w) * h * 3), bottom(top.size());
        for (int i = 0; std::fread(top.data(), 1, top.size(), in) == top.size(); ++i) {
            for (int y = 0; y < h; ++y) std::copy_n(&top[size_t(y) * w * 3], w * 3, &bottom[size_t(h - 1 - y) * w * 3]);
            serialize::SampleGroup g;
            g.timed = g.syncPoint = true;
            g.start = int64_t(i) * 400000;
            g.stop = g.start + 400000;
            g.length = static_cast<LONG>(bottom.size());
            serialize::WriteSampleGroup(sink, g, bottom.data());
        }
        std::fclose(in);
    }
    const double ffmpeg = Time("ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 -i " + Quote(raw) +
                                   " -pix_fmt yuv420p -c:v libx264 " + Quote(dir + "/ffmpeg.mp4"),
                               runs);
    const double ours = Time(cli + " stream export --quiet " + Quote(stream) + " " + Quote(dir + "/ours.mp4"), runs);
    std::printf("export of %d decoded 640x480 frames to .mp4 (libx264, default settings)\n", frames);
    std::printf("  ffmpeg -f rawvideo -c:v libx264  %6.2f s  (floor)\n", ffmpeg);
    std::printf("  stream export                    %6.2f s  %.2fx the floor (goal <= 1.2x)\n", ours, ours / ffmpeg);
    for (const char* name : {"/frames.bgr", "/frames.stream", "/ffmpeg.mp4", "/ours.mp4"}) std::filesystem::remove(dir + name);
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "";
    bool made = false;
    if (dir.empty()) {
        std::string pattern = "/tmp/corvane-stream-bench-XXXXXX";
        dir = mkdtemp(pattern.data()) ? pattern : "/tmp";
        made = true;
    }
    const int runs = 5;
    ReadingFigures(dir, CORVANE_CLI_PATH, runs);
    ExportFigures(dir, CORVANE_CLI_PATH, CORVANE_MEDIA_DIR "/bench640.mp4", 250, 3);
    if (made) std::filesystem::remove_all(dir);
    return 0;
}
