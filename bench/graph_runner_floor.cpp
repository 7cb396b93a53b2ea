// graph_runner_floor: the floor that the stream file sets under graph_runner's
// file cases: exactly the read(2)/write(2) calls that "Serial to File" and
// "Serial from file" make for untimed samples of one size, and nothing else
// (no graph, no samples).
//
//   graph_runner_floor write --samples N --size S --out FILE [--one-thread]
//   graph_runner_floor read  --samples N --size S --in FILE [--one-thread]
//   graph_runner_floor chain --samples N --size S --in FILE --out FILE [--one-thread]
//
// The calls are made on a second thread while the first waits for it, as the
// filters make them on their streaming thread while the application waits: in
// a process of more than one thread the kernel takes a reference on the file
// and its position lock for every read(2) and write(2), which a process of
// one thread is spared (about 0.09 us a call here). --one-thread makes them on
// the only thread, to show that difference.
//
// Writing: the type record as its head (59 bytes) and its allocator
// properties (16), then one write per sample group: heads and data together
// up to 4 KiB of data, the 15 bytes of heads and the data apart above.
// Reading: 64 KiB reads into one buffer while bodies are small; from the first
// body of 16 KiB or more, bodies are read straight into the sample's buffer and
// the heads in 512-byte refills. The output's bytes are those of a real stream
// file of the same samples (zero data), so its size can be compared.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kTypeHead = 59;
constexpr size_t kTypeTail = 16;
constexpr size_t kGroupHead = 9 + 6;   // properties record and an untimed body's head
constexpr size_t kCoalesceLimit = 4096;
constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kSmallFill = 512;
constexpr size_t kDirectRead = 16 * 1024;

struct Options {
    std::string mode, in, out;
    long long samples = -1, size = -1;
    bool oneThread = false;
};

[[noreturn]] void Usage(const char* why)
{
    std::fprintf(stderr, "graph_runner_floor: %s\nusage: graph_runner_floor write|read|chain --samples N --size S "
                         "[--in FILE] [--out FILE] [--one-thread]\n",
                 why);
    std::exit(2);
}

void Put32(unsigned char* p, unsigned value)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The writer's calls for one sample group of size bytes of data.
class Writer {
public:
    Writer(int fd, size_t size) : fd_(fd), size_(size), group_(kGroupHead + (size <= kCoalesceLimit ? size : 0))
    {
        group_[0] = 0xF3;   // properties record, flags 0
        group_[9] = 0xF2;   // untimed body, flags 0, length
        Put32(&group_[11], static_cast<unsigned>(size));
    }
    bool TypeRecord()
    {
        unsigned char head[kTypeHead] = {0xF0}, tail[kTypeTail] = {};
        return Put(head, sizeof head) && Put(tail, sizeof tail);
    }
    bool Group(const unsigned char* data)
    {
        if (size_ <= kCoalesceLimit) {
            std::memcpy(group_.data() + kGroupHead, data, size_);
            return Put(group_.data(), group_.size());
        }
        return Put(group_.data(), kGroupHead) && Put(data, size_);
    }

private:
    bool Put(const void* data, size_t size) { return write(fd_, data, size) == static_cast<ssize_t>(size); }
    int fd_;
    size_t size_;
    std::vector<unsigned char> group_;
};

// The reader's calls for the file: returns the groups whose bodies were read.
// Each group's data ends up in sample (one buffer of size bytes) and is
// handed to each.
template <class Each>
long long Read(int fd, size_t size, Each each)
{
    std::vector<unsigned char> buffer(kBufferSize), sample(size);
    size_t begin = 0, end = 0;
    bool large = false;
    long long groups = 0;
    auto fill = [&] {
        if (begin < end) return true;
        begin = 0;
        const ssize_t got = read(fd, buffer.data(), large ? kSmallFill : kBufferSize);
        end = got > 0 ? static_cast<size_t>(got) : 0;
        return end > 0;
    };
    // Copies out of the buffer, or reads large rests straight into out.
    auto take = [&](unsigned char* out, size_t want) {
        size_t done = 0;
        while (done < want) {
            if (begin == end) {
                if (want - done >= kDirectRead) {
                    const ssize_t got = read(fd, out + done, want - done);
                    if (got <= 0) break;
                    done += static_cast<size_t>(got);
                    continue;
                }
                if (!fill()) break;
            }
            const size_t n = std::min(end - begin, want - done);
            std::memcpy(out + done, buffer.data() + begin, n);
            begin += n;
            done += n;
        }
        return done == want;
    };
    unsigned char head[kTypeHead + kTypeTail];
    if (!take(head, sizeof head)) return -1;
    unsigned char group[kGroupHead];
    while (take(group, sizeof group)) {
        large = size >= kDirectRead;
        if (!take(sample.data(), size)) break;
        ++groups;
        each(sample.data());
    }
    return groups;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) Usage("no mode given");
    Options o;
    o.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--one-thread") {
            o.oneThread = true;
            continue;
        }
        if (i + 1 >= argc) Usage(("no value for " + flag).c_str());
        const char* value = argv[++i];
        if (flag == "--samples") o.samples = std::atoll(value);
        else if (flag == "--size") o.size = std::atoll(value);
        else if (flag == "--in") o.in = value;
        else if (flag == "--out") o.out = value;
        else Usage(("unknown option " + flag).c_str());
    }
    if (o.samples < 0 || o.size < 1) Usage("--samples and --size are needed");
    const bool reads = o.mode == "read" || o.mode == "chain", writes = o.mode == "write" || o.mode == "chain";
    if (!reads && !writes) Usage("unknown mode");
    if ((reads && o.in.empty()) || (writes && o.out.empty())) Usage("--in / --out missing");
    const auto size = static_cast<size_t>(o.size);

    const int in = reads ? open(o.in.c_str(), O_RDONLY) : -1;
    const int out = writes ? open(o.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    if ((reads && in < 0) || (writes && out < 0)) {
        std::perror("graph_runner_floor: open");
        return 1;
    }
    // The calls alone are timed, as graph_runner times its run (seconds=).
    long long done = 0;
    bool ok = false;
    double seconds = 0;
    auto calls = [&] {
        const auto start = std::chrono::steady_clock::now();
        Writer writer(out, size);
        ok = !writes || writer.TypeRecord();
        if (o.mode == "write") {
            const std::vector<unsigned char> data(size, 0);
            for (; ok && done < o.samples; ++done) ok = writer.Group(data.data());
        } else {
            done = Read(in, size, [&](const unsigned char* data) { ok = ok && (!writes || writer.Group(data)); });
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (o.oneThread) {
        calls();
    } else {
        std::thread streaming(calls);
        streaming.join();
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    std::printf("graph_runner_floor %s: samples=%lld seconds=%.6f\n", o.mode.c_str(), done, seconds);
    return ok && done == o.samples ? 0 : 1;
}
