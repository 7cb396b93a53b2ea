// The stream commands on a real recording: the sample clip decoded by the
// stock video decoder and written by "Serial to File" in the platform's graph
// manager, then verified, summarised and exported as a user would.
#include <gtest/gtest.h>

#include <cstdio>

#include <framework/com_ref.h>
#include <host_file.h>
#include <stream_walk.h>

#include "cli_run.h"
#include "stream_files.h"
#include "test_support.h"

namespace {

// Record creates the two filters by these ids, which must equal the class ids that the registered
// modules provide.
DEFINE_GUID(CLSID_SerialToFile, 0xA17169C2, 0x8EA3, 0x42ED, 0x9C, 0x83, 0xE4, 0x8B, 0x5E, 0x16, 0xB9, 0x37);
DEFINE_GUID(CLSID_VideoDecoder, 0x0C693992, 0x9A13, 0x473D, 0x8C, 0x2E, 0xBB, 0x21, 0xE7, 0xFC, 0x76, 0x3A);

using framework::ComRef;
using cli_test::Capture;

// Returns an owning reference. The calls below use it as a temporary, which lives until the end of
// the full expression, so the raw pointer from get() stays valid throughout ConnectDirect.
ComRef<IPin> Pin(IBaseFilter* filter, const char16_t* id)
{
    ComRef<IPin> pin;
    EXPECT_EQ(filter->FindPin(id, pin.Out()), S_OK) << "pin";
    return pin;
}

// The clip's video, decoded, into a stream file: source -> decoder -> Serial to File.
void Record(const std::string& clip, const std::u16string& out)
{
    // Registration comes first because CoCreateInstance looks classes up in the registry. A failed
    // ASSERT here leaves only Record, so the caller has to check for it.
    ASSERT_EQ(libs_test::CallModuleExport(u"serialize.dll", u"DllRegisterServer"), S_OK);
    ASSERT_EQ(libs_test::CallModuleExport(u"stockfilters.dll", u"DllRegisterServer"), S_OK);
    ComRef<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.OutVoid()), S_OK);
    ComRef<IBaseFilter> source, decoder, sink;
    ASSERT_EQ(graph->AddSourceFilter(libs_test::Wide(clip).c_str(), u"Source", source.Out()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_VideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, decoder.OutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_SerialToFile, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, sink.OutVoid()), S_OK);
    ComRef<IFileSinkFilter> name;
    ASSERT_EQ(sink->QueryInterface(IID_IFileSinkFilter, name.OutVoid()), S_OK);
    ASSERT_EQ(name->SetFileName(out.c_str(), nullptr), S_OK);
    ASSERT_EQ(graph->AddFilter(decoder.get(), u"Video Decoder"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.get(), u"Serial to File"), S_OK);
    // ConnectDirect puts no converter between the pins, so the file holds exactly what the decoder
    // delivers. Both filters must already be in the graph.
    ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Video").get(), Pin(decoder.get(), u"Input").get(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(decoder.get(), u"Output").get(), Pin(sink.get(), u"Input").get(), nullptr), S_OK);
    ComRef<IMediaControl> control;
    ComRef<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaControl, control.OutVoid());
    graph->QueryInterface(IID_IMediaEvent, events.OutVoid());
    ASSERT_EQ(control->Run(), S_OK);
    LONG code = 0;
    // Waits at most 60 s; a timeout is a failure code. S_OK only says that the run ended, so the
    // event code is checked separately to tell completion from an error abort.
    ASSERT_EQ(events->WaitForCompletion(60000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Reaching the end does not stop a graph by itself; it stays in the running state until told.
    EXPECT_EQ(control->Stop(), S_OK);
}

// The first sample's picture as a person sees it: RGB, top row first.
std::vector<unsigned char> FirstPicture(const std::string& path, int* width, int* height)
{
    serialize::HostFileSource source;
    EXPECT_TRUE(source.Open(path, nullptr));
    serialize::RecordWalker walker(source);
    EXPECT_EQ(walker.Start(), S_OK);
    const serialize::WalkRecord* r = nullptr;
    BITMAPINFOHEADER bmi{};
    GUID subtype{};
    // Stops at the first body, or with a null record at the end of the file. Of several type
    // records before the body the last one counts, since it describes that body's layout.
    while ((r = walker.Next()) && r->kind != serialize::RecordKind::Body) {
        if (r->kind != serialize::RecordKind::Type) continue;
        subtype = r->type->subtype;
        bmi = reinterpret_cast<const VIDEOINFOHEADER*>(r->type->pbFormat)->bmiHeader;
    }
    // Sized by the bytes present in the file, then shrunk to those actually read; a picture that
    // comes out short is caught by the stride check and returned empty.
    std::vector<unsigned char> data(r ? r->available : 0);
    data.resize(walker.ReadData(data.data(), data.size()));
    const int w = bmi.biWidth, h = std::abs(bmi.biHeight);
    *width = w;
    *height = h;
    const int bytes = bmi.biBitCount / 8;
    // Rows are padded to a multiple of 4 bytes. A 5-pixel row of 24 bits is 120 bits: (120 + 31) /
    // 32 = 4, times 4 gives 16 bytes for 15 of pixels.
    const size_t stride = (static_cast<size_t>(w) * bmi.biBitCount + 31) / 32 * 4;
    std::vector<unsigned char> rgb;
    if (data.size() < stride * h) return rgb;
    for (int row = 0; row < h; ++row) {
        // A positive height means the bottom row is stored first: with h = 144, row 0 of the
        // result is stored row 143. A negative height is stored top row first.
        const unsigned char* line = data.data() + stride * static_cast<size_t>(bmi.biHeight > 0 ? h - 1 - row : row);
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = line + x * bytes;
            if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB565)) {
                const unsigned v = p[0] | p[1] << 8;
                const unsigned r5 = v >> 11, g6 = v >> 5 & 63, b5 = v & 31;
                // Repeating the top bits in the low ones stretches each channel over the full
                // range: 31 becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
                rgb.insert(rgb.end(), {static_cast<unsigned char>(r5 << 3 | r5 >> 2), static_cast<unsigned char>(g6 << 2 | g6 >> 4),
                                       static_cast<unsigned char>(b5 << 3 | b5 >> 2)});
            } else {
                // Stored as B, G, R; with 32 bits a pixel the step of 4 bytes skips the fourth.
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return rgb;
}

TEST(StreamE2eTest, ARecordingOfTheDecodedClipVerifiesSummarisesAndExports)
{
    const char* clip = std::getenv("CORVANE_E2E_CLIP");
    if (!clip || !std::filesystem::exists(clip)) GTEST_SKIP() << "no sample clip (scripts/make-media.sh)";
    libs_test::TempDir dir;
    const std::string stream = dir.Path("clip.stream");
    {
        // Destroyed in reverse order, so COM closes before the hive does. Record's references are
        // its own locals and are gone before either.
        libs_test::HiveScope hive(dir);
        libs_test::ComScope com;
        Record(clip, dir.WidePath("clip.stream"));
    }
    // Without this the test would go on to run the commands on a missing or partial recording.
    if (HasFatalFailure()) return;

    auto r = cli_test::RunCli({"stream", "verify", stream});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    r = cli_test::RunCli({"stream", "dump", "--summary", stream});
    EXPECT_NE(r.out.find("samples 50 (50 timed)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("duration 2.000000 s"), std::string::npos) << r.out;

    r = cli_test::RunCli({"stream", "export", "--quiet", stream, dir.Path("clip.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string probe = Capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames,width,height -of default=nw=1 '" + dir.Path("clip.mp4") + "'");
    // The text is compared whole, so ffprobe's own order of fields matters, not the order asked
    // for.
    EXPECT_EQ(probe, "width=176\nheight=144\nnb_read_frames=50\n");

    r = cli_test::RunCli({"stream", "export", "--quiet", stream, dir.Path("frame%d.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int width = 0, height = 0;
    const std::vector<unsigned char> expected = FirstPicture(stream, &width, &height);
    const std::string seen = Capture("ffmpeg -v error -i '" + dir.Path("frame1.png") + "' -f rawvideo -pix_fmt rgb24 -");
    // Guards the indexing of expected below, and fails if FirstPicture returned nothing.
    ASSERT_EQ(seen.size(), expected.size());
    int worst = 0;
    // Through unsigned char, because a plain char may be signed and 0xFF would then read as -1.
    for (size_t i = 0; i < seen.size(); ++i) worst = std::max(worst, std::abs(int(static_cast<unsigned char>(seen[i])) - int(expected[i])));
    // PNG is lossless, so the limit is 0: each channel has to match exactly.
    EXPECT_LE(worst, 0) << "largest difference of a channel from the captured sample";
}

} // namespace
