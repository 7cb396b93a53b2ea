// graph_runner: builds one pipeline through COM, runs it without a clock (as
// fast as it goes) to its end and says what arrived. bench/compare times it as
// a whole process against GStreamer's gst-launch-1.0.
//
//   graph_runner pass      --samples N --size S [--log FILE]   Bench Source -> Tarn Monitor -> Bench Null Sink
//   graph_runner to-file   --samples N --size S --out FILE     Bench Source -> Serial to File
//   graph_runner from-file --samples N --size S --in FILE      Serial from file -> Bench Null Sink
//   graph_runner chain     --samples N --size S --in FILE --out FILE [--log FILE]
//                                                  Serial from file -> Tarn Monitor -> Serial to File
//   graph_runner clip      --in FILE [--frames N]  AddSourceFilter (the splitter) -> Video Decoder -> Bench Null Sink
//
// Only the published interfaces are used: CoCreateInstance by CLSID,
// IGraphBuilder, IMediaFilter::SetSyncSource(nullptr), IMediaControl,
// IMediaEvent, IFileSourceFilter / IFileSinkFilter (the monitor names its log
// through the latter), and the registry for the bench source's settings. A
// module whose classes are not in the hive yet (CORVANE_REGISTRY) is
// registered first. Exit status 0 only when the pipeline completed with the
// expected count: samples and bytes at the null sink, the exact stream file
// size at "Serial to File" (its output for the chain is the input's size).
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/kernel.h>
#include <platform/registry.h>
#include <platform/text.h>

#include "filters/bench_filters.h"

namespace {

using benchfilters::CLSID_BenchNullSink;
using benchfilters::CLSID_BenchSource;

DEFINE_GUID(CLSID_TarnMonitor, 0x000A91F7, 0xCEB1, 0x478B, 0xAA, 0xC2, 0x0A, 0xAA, 0x73, 0x82, 0x8F, 0x02);
DEFINE_GUID(CLSID_SerialToFile, 0xA17169C2, 0x8EA3, 0x42ED, 0x9C, 0x83, 0xE4, 0x8B, 0x5E, 0x16, 0xB9, 0x37);
DEFINE_GUID(CLSID_SerialFromFile, 0x77D31CEA, 0xAE19, 0x4656, 0x8F, 0xDF, 0xEB, 0xC3, 0x8B, 0x90, 0xE1, 0x13);
DEFINE_GUID(CLSID_VideoDecoder, 0x0C693992, 0x9A13, 0x473D, 0x8C, 0x2E, 0xBB, 0x21, 0xE7, 0xFC, 0x76, 0x3A);

// Stream file sizes for a MEDIATYPE_Stream connection without a format
// block: the type record, then per sample a properties record and an
// untimed body (the bench source sends untimed samples).
constexpr long long kTypeRecord = 75;
constexpr long long kGroupOverhead = 9 + 6;

// An owned interface pointer, released at scope end.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p_) p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

struct Options {
    std::string mode;
    long long samples = -1;
    long long size = -1;
    long long frames = -1;
    std::string in, out, log;
    long timeoutMs = 600000;
};

[[noreturn]] void Usage(const char* why)
{
    std::fprintf(stderr,
                 "graph_runner: %s\n"
                 "usage: graph_runner pass|to-file|from-file|chain|clip [--samples N] [--size S] [--in FILE]\n"
                 "                    [--out FILE] [--log FILE] [--frames N] [--timeout MS]\n",
                 why);
    std::exit(2);
}

long long Number(const char* text, const char* name)
{
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (!*text || *end || value < 0) Usage((std::string("bad number for ") + name).c_str());
    return value;
}

Options Parse(int argc, char** argv)
{
    if (argc < 2) Usage("no case given");
    Options o;
    o.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) Usage(("no value after " + flag).c_str());
        const char* value = argv[++i];
        if (flag == "--samples") o.samples = Number(value, "--samples");
        else if (flag == "--size") o.size = Number(value, "--size");
        else if (flag == "--frames") o.frames = Number(value, "--frames");
        else if (flag == "--timeout") o.timeoutMs = long(Number(value, "--timeout"));
        else if (flag == "--in") o.in = value;
        else if (flag == "--out") o.out = value;
        else if (flag == "--log") o.log = value;
        else Usage(("unknown option " + flag).c_str());
    }
    const bool bench = o.mode == "pass" || o.mode == "to-file" || o.mode == "from-file" || o.mode == "chain";
    if (!bench && o.mode != "clip") Usage(("unknown case " + o.mode).c_str());
    if (bench && (o.samples < 0 || o.size < 1 || o.size > (1 << 30) || o.samples > 0xFFFFFFFFLL))
        Usage("--samples and --size are needed (size 1 to 2^30)");
    if ((o.mode == "from-file" || o.mode == "chain" || o.mode == "clip") && o.in.empty()) Usage("--in is needed");
    if ((o.mode == "to-file" || o.mode == "chain") && o.out.empty()) Usage("--out is needed");
    return o;
}

std::u16string Wide(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    wide.pop_back();
    return wide;
}

long long FileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool Register(const char16_t* module)
{
    HMODULE library = LoadLibraryW(module);
    if (!library) return false;
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(library, u"DllRegisterServer"));
    const bool done = entry && SUCCEEDED(entry());
    FreeLibrary(library);
    return done;
}

// Creates clsid; when the hive does not know it yet, registers module and tries again.
bool Create(REFCLSID clsid, const char16_t* module, Ref<IBaseFilter>& filter)
{
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.outVoid());
    if (FAILED(hr) && module && Register(module))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.outVoid());
    if (FAILED(hr) || !filter) {
        std::string name;
        for (const char16_t* c = module; c && *c; ++c) name += char(*c);
        std::fprintf(stderr, "graph_runner: cannot create a filter of %s (0x%08x)\n", name.c_str(), unsigned(hr));
        return false;
    }
    return true;
}

// The pin of filter with id, else its first pin of direction.
bool FindPin(IBaseFilter* filter, const char16_t* id, PIN_DIRECTION direction, Ref<IPin>& pin)
{
    if (id && SUCCEEDED(filter->FindPin(id, pin.out())) && pin) return true;
    Ref<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.out()))) return false;
    for (;;) {
        IPin* next = nullptr;
        if (pins->Next(1, &next, nullptr) != S_OK || !next) return false;
        PIN_DIRECTION d{};
        if (SUCCEEDED(next->QueryDirection(&d)) && d == direction) {
            *pin.out() = next;
            return true;
        }
        next->Release();
    }
}

bool Connect(IGraphBuilder* graph, IBaseFilter* from, const char16_t* outId, IBaseFilter* to, const char16_t* inId)
{
    Ref<IPin> out, in;
    if (!FindPin(from, outId, PINDIR_OUTPUT, out) || !FindPin(to, inId, PINDIR_INPUT, in)) {
        std::fprintf(stderr, "graph_runner: a pin is missing\n");
        return false;
    }
    const HRESULT hr = graph->ConnectDirect(out.get(), in.get(), nullptr);
    if (FAILED(hr)) std::fprintf(stderr, "graph_runner: ConnectDirect failed (0x%08x)\n", unsigned(hr));
    return SUCCEEDED(hr);
}

bool SetSourceSettings(const Options& o)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, benchfilters::kSourceSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD samples = DWORD(o.samples), size = DWORD(o.size), fill = 0;
    bool ok = true;
    for (auto [name, value] : {std::pair{u"Samples", samples}, std::pair{u"Size", size}, std::pair{u"Fill", fill}})
        ok = ok && RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
                       ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

struct Outcome {
    bool completed = false;
    bool counted = false;
    long long samples = 0;
    long long bytes = 0;
    double seconds = 0;   // Run to completion, inside the process
    bool noClock = false;   // the graph ran without a clock
};

Outcome RunToEnd(IGraphBuilder* graph, long timeoutMs)
{
    Outcome outcome;
    Ref<IMediaFilter> filter;
    Ref<IMediaControl> control;
    Ref<IMediaEvent> events;
    if (FAILED(graph->QueryInterface(IID_IMediaControl, control.outVoid())) ||
        FAILED(graph->QueryInterface(IID_IMediaEvent, events.outVoid())))
        return outcome;
    // No clock, so that every filter runs as fast as it can. A graph manager
    // without IMediaFilter keeps its clock; none of the filters here waits
    // for one (no renderer with a clock), so the run is as fast either way.
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, filter.outVoid())) && filter) {
        if (FAILED(filter->SetSyncSource(nullptr))) {
            std::fprintf(stderr, "graph_runner: SetSyncSource(nullptr) failed\n");
            return outcome;
        }
        outcome.noClock = true;
    }
    const auto start = std::chrono::steady_clock::now();
    HRESULT hr = control->Run();
    if (FAILED(hr)) {
        std::fprintf(stderr, "graph_runner: Run failed (0x%08x)\n", unsigned(hr));
        return outcome;
    }
    for (;;) {
        const long left =
            timeoutMs - long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                   start)
                                 .count());
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (left <= 0 || events->GetEvent(&code, &p1, &p2, LONG(left)) != S_OK) {
            std::fprintf(stderr, "graph_runner: no completion within %ld ms\n", timeoutMs);
            break;
        }
        events->FreeEventParams(code, p1, p2);
        if (code == benchfilters::kBenchCountEvent) {
            outcome.counted = true;
            outcome.samples = p1;
            outcome.bytes = p2;
        } else if (code == EC_COMPLETE) {
            outcome.completed = SUCCEEDED(HRESULT(p1));
            if (!outcome.completed) std::fprintf(stderr, "graph_runner: completed with 0x%08x\n", unsigned(p1));
            break;
        } else if (code == EC_ERRORABORT || code == EC_USERABORT) {
            std::fprintf(stderr, "graph_runner: aborted (event %ld, 0x%08x)\n", long(code), unsigned(p1));
            break;
        }
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    control->Stop();
    return outcome;
}

bool SetLog(IBaseFilter* monitor, const std::string& log)
{
    if (log.empty()) return true;
    Ref<IFileSinkFilter> sink;
    return SUCCEEDED(monitor->QueryInterface(IID_IFileSinkFilter, sink.outVoid())) &&
           SUCCEEDED(sink->SetFileName(Wide(log).c_str(), nullptr));
}

bool SetOutput(IBaseFilter* writer, const std::string& path)
{
    Ref<IFileSinkFilter> sink;
    return SUCCEEDED(writer->QueryInterface(IID_IFileSinkFilter, sink.outVoid())) &&
           SUCCEEDED(sink->SetFileName(Wide(path).c_str(), nullptr));
}

bool LoadInput(IBaseFilter* reader, const std::string& path)
{
    Ref<IFileSourceFilter> source;
    const HRESULT hr = SUCCEEDED(reader->QueryInterface(IID_IFileSourceFilter, source.outVoid()))
                           ? source->Load(Wide(path).c_str(), nullptr)
                           : E_NOINTERFACE;
    if (FAILED(hr)) std::fprintf(stderr, "graph_runner: cannot load %s (0x%08x)\n", path.c_str(), unsigned(hr));
    return SUCCEEDED(hr);
}

// Builds and runs the case; 0 when it completed with the expected count.
int RunCase(const Options& o)
{
    Ref<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.outVoid()))) {
        std::fprintf(stderr, "graph_runner: no filter graph manager\n");
        return 1;
    }
    const bool bench = o.mode != "clip";
    if (bench && !SetSourceSettings(o)) {
        std::fprintf(stderr, "graph_runner: cannot write the bench source's settings\n");
        return 1;
    }
    Ref<IBaseFilter> first, middle, last;
    bool built = false;
    long long expectSamples = -1, expectBytes = -1, expectFile = -1;
    if (o.mode == "pass") {
        built = Create(CLSID_BenchSource, u"benchfilters.dll", first) && Create(CLSID_TarnMonitor, u"monitor.dll", middle) &&
                Create(CLSID_BenchNullSink, u"benchfilters.dll", last) && SetLog(middle.get(), o.log) &&
                SUCCEEDED(graph->AddFilter(first.get(), u"Bench Source")) &&
                SUCCEEDED(graph->AddFilter(middle.get(), u"Tarn Monitor")) &&
                SUCCEEDED(graph->AddFilter(last.get(), u"Bench Null Sink")) &&
                Connect(graph.get(), first.get(), u"Output", middle.get(), u"In") &&
                Connect(graph.get(), middle.get(), u"Out", last.get(), u"Input");
        expectSamples = o.samples, expectBytes = o.samples * o.size;
    } else if (o.mode == "to-file") {
        built = Create(CLSID_BenchSource, u"benchfilters.dll", first) &&
                Create(CLSID_SerialToFile, u"serialize.dll", last) && SetOutput(last.get(), o.out) &&
                SUCCEEDED(graph->AddFilter(first.get(), u"Bench Source")) &&
                SUCCEEDED(graph->AddFilter(last.get(), u"Serial to File")) &&
                Connect(graph.get(), first.get(), u"Output", last.get(), u"Input");
        expectFile = kTypeRecord + o.samples * (kGroupOverhead + o.size);
    } else if (o.mode == "from-file") {
        built = Create(CLSID_SerialFromFile, u"serialize.dll", first) && LoadInput(first.get(), o.in) &&
                Create(CLSID_BenchNullSink, u"benchfilters.dll", last) &&
                SUCCEEDED(graph->AddFilter(first.get(), u"Serial from file")) &&
                SUCCEEDED(graph->AddFilter(last.get(), u"Bench Null Sink")) &&
                Connect(graph.get(), first.get(), u"Output", last.get(), u"Input");
        expectSamples = o.samples, expectBytes = o.samples * o.size;
    } else if (o.mode == "chain") {
        built = Create(CLSID_SerialFromFile, u"serialize.dll", first) && LoadInput(first.get(), o.in) &&
                Create(CLSID_TarnMonitor, u"monitor.dll", middle) && SetLog(middle.get(), o.log) &&
                Create(CLSID_SerialToFile, u"serialize.dll", last) && SetOutput(last.get(), o.out) &&
                SUCCEEDED(graph->AddFilter(first.get(), u"Serial from file")) &&
                SUCCEEDED(graph->AddFilter(middle.get(), u"Tarn Monitor")) &&
                SUCCEEDED(graph->AddFilter(last.get(), u"Serial to File")) &&
                Connect(graph.get(), first.get(), u"Output", middle.get(), u"In") &&
                Connect(graph.get(), middle.get(), u"Out", last.get(), u"Input");
        expectFile = kTypeRecord + o.samples * (kGroupOverhead + o.size);
    } else {   // clip
        HRESULT hr = graph->AddSourceFilter(Wide(o.in).c_str(), u"Source", first.out());
        if (FAILED(hr)) std::fprintf(stderr, "graph_runner: AddSourceFilter failed (0x%08x)\n", unsigned(hr));
        built = SUCCEEDED(hr) && Create(CLSID_VideoDecoder, u"stockfilters.dll", middle) &&
                Create(CLSID_BenchNullSink, u"benchfilters.dll", last) &&
                SUCCEEDED(graph->AddFilter(middle.get(), u"Video Decoder")) &&
                SUCCEEDED(graph->AddFilter(last.get(), u"Bench Null Sink")) &&
                Connect(graph.get(), first.get(), u"Video", middle.get(), u"Input") &&
                Connect(graph.get(), middle.get(), u"Output", last.get(), u"Input");
        expectSamples = o.frames;
    }
    if (!built) return 1;

    const Outcome outcome = RunToEnd(graph.get(), o.timeoutMs);
    // The writer's file is complete once the graph has stopped (RunToEnd stops it).
    const long long fileSize = o.out.empty() ? -1 : FileSize(o.out);
    std::printf("graph_runner %s: completed=%d samples=%lld bytes=%lld file=%lld seconds=%.6f clock=%s\n",
                o.mode.c_str(), outcome.completed ? 1 : 0, outcome.counted ? outcome.samples : -1LL,
                outcome.counted ? outcome.bytes : -1LL, fileSize, outcome.seconds, outcome.noClock ? "none" : "graph");
    bool ok = outcome.completed;
    if (expectSamples >= 0 && (!outcome.counted || outcome.samples != expectSamples)) {
        std::fprintf(stderr, "graph_runner: expected %lld samples\n", expectSamples);
        ok = false;
    }
    if (expectBytes >= 0 && outcome.bytes != expectBytes) {
        std::fprintf(stderr, "graph_runner: expected %lld bytes\n", expectBytes);
        ok = false;
    }
    if (o.mode == "clip" && (!outcome.counted || outcome.samples <= 0)) ok = false;
    if (expectFile >= 0 && fileSize != expectFile) {
        std::fprintf(stderr, "graph_runner: expected a file of %lld bytes\n", expectFile);
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "graph_runner: CoInitializeEx failed\n");
        return 1;
    }
    const int status = RunCase(options);
    CoUninitialize();
    return status;
}
