// Writes the seed corpus of the media type fuzz target: every media type that
// the stock splitter, decoders and renderers offer or connect with when the
// graph manager renders the generated clips (CORVANE_MEDIA), plus a few
// shapes no clip gives (no format block, a cut-short block, a FOURCC subtype).
//
//   mediatype_fuzz_seeds CORPUS-FOLDER      (CORVANE_MEDIA = the clips' folder)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <framework/com_ref.h>
#include <framework/media_type_record.h>
#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/dshow_guids.h>

#include "exercise_media_type.h"

namespace {

using framework::ComRef;

// Numbers the seed files across the whole run. The shapes are written first, so they take seed-0
// to seed-2 whether or not clips follow.
int written = 0;

void Write(const std::string& folder, const AM_MEDIA_TYPE& mt)
{
    const std::vector<uint8_t> bytes = mediatype::fuzz::EncodeMediaType(mt);
    const std::string path = folder + "/seed-" + std::to_string(written++) + ".type";
    // Numbering restarts with each run, so a second run into the same folder overwrites files of
    // the same number.
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void WritePinTypes(const std::string& folder, IPin* pin)
{
    framework::MediaTypeRecord connected;
    // An unconnected pin has no connection type and fails here; its offered types are still
    // written below.
    if (pin->ConnectionMediaType(&connected) == S_OK) Write(folder, connected);
    ComRef<IEnumMediaTypes> types;
    if (pin->EnumMediaTypes(types.Out()) != S_OK) return;
    AM_MEDIA_TYPE* mt = nullptr;
    // The limit of 64 ends the loop even for an enumerator that never runs out. Each type is
    // allocated for the caller, so it is freed once encoded.
    for (int i = 0; i < 64 && types->Next(1, &mt, nullptr) == S_OK; ++i) {
        Write(folder, *mt);
        framework::FreeAllocatedType(mt);
    }
}

void WriteGraphTypes(const std::string& folder, const std::filesystem::path& clip)
{
    ComRef<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.OutVoid())))
        return;
    const std::u16string path = clip.u16string();
    // A clip that cannot be rendered is reported and skipped, so the remaining clips still give
    // seeds.
    if (FAILED(graph->RenderFile(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr))) {
        std::fprintf(stderr, "mediatype_fuzz_seeds: %s did not render\n", clip.c_str());
        return;
    }
    ComRef<IEnumFilters> filters;
    if (graph->EnumFilters(filters.Out()) != S_OK) return;
    IBaseFilter* filter = nullptr;
    // Next hands over a reference with each filter and pin, so each is released after its types
    // are written.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        ComRef<IEnumPins> pins;
        if (filter->EnumPins(pins.Out()) == S_OK) {
            IPin* pin = nullptr;
            while (pins->Next(1, &pin, nullptr) == S_OK) {
                WritePinTypes(folder, pin);
                pin->Release();
            }
        }
        filter->Release();
    }
}

void WriteShapes(const std::string& folder)
{
    BYTE wave[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    // FormatDetails needs the fields up to wBitsPerSample, 14 + 2 = 16 bytes, so this block is
    // just long enough to be described.
    mt.cbFormat = 16;   // stops before cbSize
    mt.pbFormat = wave;
    Write(folder, mt);
    mt.cbFormat = 40;   // says more than there is, and no block at all
    // A null block makes EncodeMediaType set the no-block flag and store cbFormat itself, so the
    // 40 survives with no bytes behind it.
    mt.pbFormat = nullptr;
    Write(folder, mt);
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = GUID{0x34363248, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};  // H264
    mt.formattype = FORMAT_VideoInfo2;
    // pbFormat is still null from the shape above, so this seed has no block either.
    mt.cbFormat = 0;
    Write(folder, mt);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER   (CORVANE_MEDIA names the clips' folder)\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    WriteShapes(folder);
    // The clips are optional: without the variable the run still succeeds, with only the shapes
    // written.
    const char* media = std::getenv("CORVANE_MEDIA");
    if (!media) {
        std::fprintf(stderr, "mediatype_fuzz_seeds: CORVANE_MEDIA is not set; no clip types\n");
        return 0;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    std::vector<std::filesystem::path> clips;
    for (const auto& entry : std::filesystem::directory_iterator(media))
        if (entry.path().filename().string().starts_with("clip.")) clips.push_back(entry.path());
    for (const auto& clip : clips) WriteGraphTypes(folder, clip);
    // WriteGraphTypes keeps its COM references local, so none is held here when COM is shut down.
    CoUninitialize();
    std::printf("mediatype_fuzz_seeds: %d media types\n", written);
    return 0;
}
