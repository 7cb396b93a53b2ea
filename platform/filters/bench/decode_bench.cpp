// Decoding speed of the stock filters beside FFmpeg's own command-line tool,
// on the same 640 x 480 H.264 clip in the same run:
//
//   stockfilters: Media Splitter -> Video Decoder -> a null sink, no clock, so
//                 the pipeline runs as fast as it can (with the conversion to
//                 the picture format the sink takes);
//   ffmpeg:       ffmpeg -i clip -f null -   (decoding only), and the same
//                 with the conversion to RGB565 for a like-for-like figure.
//
// Each is run three times and the best time is reported, in frames a second.
// The ffmpeg figures include the start of its process (some tens of ms).
// Media: CORVANE_MEDIA, else the build's media folder.
#include "stock_clsids.h"
#include "test_sink.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <platform/com.h>
#include <platform/kernel.h>
#include <platform/registry.h>
#include <string>

namespace {

using framework::ComRef;
using stockfilters::testing::TestSink;
using Clock = std::chrono::steady_clock;

std::string MediaFile()
{
    const char* folder = std::getenv("CORVANE_MEDIA");
    return std::string(folder && *folder ? folder : CORVANE_MEDIA_DIR) + "/bench640.mp4";
}

ComRef<IBaseFilter> Create(HMODULE module, REFCLSID clsid)
{
    using GetClassObject = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(GetProcAddressW(module, u"DllGetClassObject"));
    ComRef<IClassFactory> factory;
    ComRef<IBaseFilter> filter;
    if (get && SUCCEEDED(get(clsid, IID_IClassFactory, factory.OutVoid())))
        factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid());
    return filter;
}

IPin* PinOf(IBaseFilter* filter, int index, ComRef<IPin>& keep)
{
    ComRef<IEnumPins> pins;
    filter->EnumPins(pins.Out());
    pins->Skip(ULONG(index));
    pins->Next(1, keep.Out(), nullptr);
    return keep.get();
}

// One decode of the whole clip through the filters; seconds, or a negative
// value on failure. frames gets the number of pictures delivered.
double DecodeWithFilters(HMODULE module, const GUID& subtype, size_t& frames)
{
    std::string path = MediaFile();
    std::u16string wide(path.begin(), path.end());
    ComRef<IBaseFilter> splitter = Create(module, CLSID_StockSplitter);
    ComRef<IBaseFilter> decoder = Create(module, CLSID_StockVideoDecoder);
    TestSink* sink = nullptr;
    ComRef<IBaseFilter> sinkFilter = TestSink::Make(&sink);
    sink->accept = [&](const AM_MEDIA_TYPE& mt) { return mt.subtype == subtype; };
    ComRef<IFileSourceFilter> source;
    if (!splitter || !decoder || FAILED(splitter->QueryInterface(IID_IFileSourceFilter, source.OutVoid())) ||
        FAILED(source->Load(wide.c_str(), nullptr)))
        return -1;
    ComRef<IPin> out, in, decoded;
    if (FAILED(PinOf(splitter.get(), 0, out)->Connect(PinOf(decoder.get(), 0, in), nullptr)) ||
        FAILED(PinOf(decoder.get(), 1, decoded)->Connect(sink->Pin(), nullptr)))
        return -1;
    IBaseFilter* order[] = {sinkFilter.get(), decoder.get(), splitter.get()};
    auto started = Clock::now();
    for (IBaseFilter* f : order)
        f->Pause();
    for (IBaseFilter* f : order)
        f->Run(0);
    bool ended = sink->WaitForEndOfStream(120000);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    for (IBaseFilter* f : order)
        f->Stop();
    frames = sink->Samples().size();
    out->Disconnect();
    in->Disconnect();
    decoded->Disconnect();
    sink->Pin()->Disconnect();
    return ended ? seconds : -1;
}

double DecodeWithFfmpeg(const std::string& options)
{
    std::string command =
        "ffmpeg -nostdin -v error -i '" + MediaFile() + "' " + options + " -f null - 2>/dev/null";
    auto started = Clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return status == 0 ? seconds : -1;
}

template <class F> double Best(F run)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        double t = run();
        if (t > 0 && (best < 0 || t < best)) best = t;
    }
    return best;
}

void Report(const char* what, size_t frames, double seconds)
{
    if (seconds <= 0) {
        std::printf("%-52s failed\n", what);
        return;
    }
    std::printf("%-52s %7.3f s %8.1f frames/s\n", what, seconds, double(frames) / seconds);
}

} // namespace

int main()
{
    std::string folder = std::filesystem::temp_directory_path() / "stockfilters-bench-XXXXXX";
    if (!mkdtemp(folder.data())) return 1;
    setenv("CORVANE_REGISTRY", (folder + "/registry.db").c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HMODULE module = LoadLibraryW(u"stockfilters.dll");
    if (!module) {
        std::fprintf(stderr, "stockfilters.dll not found (set CORVANE_LIBRARY_PATH)\n");
        return 1;
    }

    size_t frames = 0;
    std::printf("decoding %s\n", MediaFile().c_str());
    double rgb565 = Best([&] { return DecodeWithFilters(module, MEDIASUBTYPE_RGB565, frames); });
    Report("stockfilters: splitter -> video decoder (RGB565)", frames, rgb565);
    double rgb32 = Best([&] { return DecodeWithFilters(module, MEDIASUBTYPE_RGB32, frames); });
    Report("stockfilters: splitter -> video decoder (RGB32)", frames, rgb32);
    double plain = Best([] { return DecodeWithFfmpeg(""); });
    Report("ffmpeg -i clip -f null -", frames, plain);
    double converted = Best([] { return DecodeWithFfmpeg("-pix_fmt rgb565le"); });
    Report("ffmpeg -i clip -pix_fmt rgb565le -f null -", frames, converted);
    if (rgb565 > 0 && plain > 0)
        std::printf("speed of stockfilters (RGB565) / ffmpeg decoding only: %.2f\n", plain / rgb565);
    if (rgb565 > 0 && converted > 0)
        std::printf("speed of stockfilters (RGB565) / ffmpeg with RGB565: %.2f\n", converted / rgb565);

    FreeLibrary(module);
    CoUninitialize();
    PlatformRegistryClose();
    std::filesystem::remove_all(folder);
    return 0;
}
