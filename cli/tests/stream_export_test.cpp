// `stream export`: video into .mp4 and numbered PNGs, PCM into .wav, checked
// with FFmpeg's own probe (frames, size, duration) and the first picture's
// pixels against the bytes of the first sample, for each pixel layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "cli_run.h"
#include "stream_files.h"

namespace cli_test {
namespace {

// ffprobe's key=value lines for the first stream and the container.
std::map<std::string, std::string> Probe(const std::string& file, const std::string& entries)
{
    std::map<std::string, std::string> values;
    // -count_frames makes ffprobe decode the stream, which nb_read_frames needs. The path goes to
    // the shell in single quotes, so it must not contain one.
    const std::string text =
        Capture("ffprobe -v error -count_frames -select_streams 0 -show_entries " + entries + " -of default=nw=1 '" + file + "'");
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = text.substr(begin, end - begin);
        const size_t eq = line.find('=');
        // Splits at the first equals sign. Stream and container keys share one map, so a key asked
        // for from both would keep only the later value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// A picture's RGB bytes, top row first, as FFmpeg decodes the file.
Bytes Rgb(const std::string& file)
{
    // One picture only, 3 bytes a pixel without row padding, so the size is width x height x 3.
    const std::string raw = Capture("ffmpeg -v error -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    return Bytes(raw.begin(), raw.end());
}

// Each picture lasts 400000 units of 100 ns, 40 ms or 25 a second; picture 2 runs from 800000 to
// 1200000. A negative height marks rows stored top first. The buffer size is a generous 1 MiB, not
// the picture's own size.
Bytes VideoFile(const GUID& subtype, int width, int height, int bits, const std::vector<Bytes>& pictures)
{
    ByteBuilder b;
    b.Type(MEDIATYPE_Video, subtype, FORMAT_VideoInfo, VideoFormat(width, height, bits), {2, 1 << 20, 1, 0});
    for (size_t i = 0; i < pictures.size(); ++i) b.Timed(int64_t(i) * 400000, int64_t(i + 1) * 400000, 1, pictures[i]);
    return b;
}

// Eight pixels of 3 bytes make a row of 24, already a multiple of 4, so the builders here need no
// padding. Both are even, as the half-size chroma planes require.
constexpr int kW = 8, kH = 4;

// RGB24 rows as stored, bottom row first (positive height), B G R a pixel.
Bytes Gradient24()
{
    Bytes b;
    // Blue grows with x (to 210) and green with the stored row (to 180), while red stays 200, so a
    // mirrored, flipped or channel-swapped picture cannot pass for the right one.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) b.insert(b.end(), {static_cast<unsigned char>(x * 30), static_cast<unsigned char>(y * 60), 200});
    return b;
}

// The RGB24 picture a person sees, top row first.
Bytes Seen(const Bytes& stored, bool bottomUp)
{
    Bytes rgb;
    for (int row = 0; row < kH; ++row) {
        // Bottom-up, the top row seen is stored row 3, which starts at byte 3 x 8 x 3 = 72.
        const int y = bottomUp ? kH - 1 - row : row;
        for (int x = 0; x < kW; ++x) {
            const unsigned char* p = &stored[static_cast<size_t>((y * kW + x) * 3)];
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    }
    return rgb;
}

TEST(StreamExportTest, VideoToMp4KeepsFramesSizeAndDuration)
{
    ScratchDir dir;
    // 16 x 8 pixels of 3 bytes are 384, or kW * kH * 12. Ten pictures of 40 ms give the 0.4 s
    // expected below.
    const std::string in = dir.Write("v.stream", VideoFile(MEDIASUBTYPE_RGB24, kW * 2, kH * 2, 24,
                                                           std::vector<Bytes>(10, Bytes(kW * kH * 12, 90))));
    const CliResult r = RunCli({"stream", "export", "--quiet", in, dir.Path("v.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto probe = Probe(dir.Path("v.mp4"), "stream=nb_read_frames,width,height,codec_name:format=duration");
    EXPECT_EQ(probe["nb_read_frames"], "10");
    EXPECT_EQ(probe["width"], "16");
    EXPECT_EQ(probe["height"], "8");
    EXPECT_EQ(probe["codec_name"], "h264");
    EXPECT_EQ(probe["duration"], "0.400000");
}

// An output stream keeps the size it was opened with, so the 16 x 8 picture after the second type
// record must come out as 8 x 4 and still be counted, not dropped.
TEST(StreamExportTest, ANewPictureSizeMidStreamIsScaledToTheFirst)
{
    ByteBuilder b;
    b.Type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, VideoFormat(kW, kH, 24), {2, 1 << 20, 1, 0});
    b.Timed(0, 400000, 1, Gradient24()).Timed(400000, 800000, 1, Gradient24());
    b.Type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, VideoFormat(kW * 2, kH * 2, 24), {2, 1 << 20, 1, 0});
    b.Timed(800000, 1200000, 1, Bytes(kW * kH * 12, 7));
    ScratchDir dir;
    const CliResult r = RunCli({"stream", "export", "--quiet", dir.Write("v.stream", b), dir.Path("v.mkv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto probe = Probe(dir.Path("v.mkv"), "stream=nb_read_frames,width,height");
    EXPECT_EQ(probe["nb_read_frames"], "3");
    EXPECT_EQ(probe["width"], "8");
    EXPECT_EQ(probe["height"], "4");
}

TEST(StreamExportTest, FirstPngHasTheFirstSamplesPixelsInEachLayout)
{
    const Bytes bgr = Gradient24();
    Bytes bgr0;   // RGB32: B G R and a fourth byte
    // The fourth byte carries no colour, so this layout is expected to give the same picture as
    // bottom-up RGB24.
    for (size_t i = 0; i < bgr.size(); i += 3) bgr0.insert(bgr0.end(), {bgr[i], bgr[i + 1], bgr[i + 2], 0});
    // One grey level in I420 and YV12 (U and V 128): the same grey either way;
    // a red-ish picture tells the chroma planes apart.
    const auto planar = [](unsigned char u, unsigned char v) {
        // Y 81 with U 90 and V 240 is red in limited-range BT.601: R = 1.164 x 65 + 1.596 x 112,
        // about 254, while G and B come to about 0. With the chroma planes swapped it would be
        // blue. The planes are 32 + 8 + 8 = 48 bytes, 12 bits a pixel. The arguments follow
        // storage order, so the YV12 case passes V first.
        Bytes p(kW * kH, 81);
        p.insert(p.end(), kW * kH / 4, u);
        p.insert(p.end(), kW * kH / 4, v);
        return p;
    };
    struct Case {
        const char* what;
        GUID subtype;
        int height, bits;
        Bytes sample;
        Bytes expected;   // RGB, top row first; empty: compare the first pixel to firstPixel
        std::array<int, 3> firstPixel;
    } cases[] = {
        {"RGB24 bottom-up", MEDIASUBTYPE_RGB24, kH, 24, bgr, Seen(bgr, true), {}},
        {"RGB24 top-down", MEDIASUBTYPE_RGB24, -kH, 24, bgr, Seen(bgr, false), {}},
        {"RGB32 bottom-up", MEDIASUBTYPE_RGB32, kH, 32, bgr0, Seen(bgr, true), {}},
        {"I420 red", MEDIASUBTYPE_I420, kH, 12, planar(90, 240), {}, {255, 0, 0}},
        {"YV12 red (V plane first)", MEDIASUBTYPE_YV12, kH, 12, planar(240, 90), {}, {255, 0, 0}},
        {"RGB565 white", MEDIASUBTYPE_RGB565, kH, 16, Bytes(kW * kH * 2, 0xFF), {}, {255, 255, 255}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        // The sample goes in twice so that a second numbered file has to appear.
        const std::string in = dir.Write("p.stream", VideoFile(c.subtype, kW, c.height, c.bits, {c.sample, c.sample}));
        const CliResult r = RunCli({"stream", "export", "--quiet", in, dir.Path("p%d.png")});
        ASSERT_EQ(r.exitCode, 0) << c.what << r.err;
        const Bytes seen = Rgb(dir.Path("p1.png"));
        // An ASSERT because the first three bytes are indexed below; 8 x 4 x 3 = 96.
        ASSERT_EQ(seen.size(), size_t(kW * kH * 3)) << c.what;
        EXPECT_TRUE(std::filesystem::exists(dir.Path("p2.png"))) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(seen, c.expected) << c.what;
        } else {
            // Conversion from YUV rounds, so a channel may be off by a few levels; the RGB24 and
            // RGB32 cases are compared byte for byte.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], c.firstPixel[i], 3) << c.what << " channel " << i;
        }
    }
}

TEST(StreamExportTest, PcmToWavKeepsRateChannelsAndDuration)
{
    ByteBuilder b;
    b.Type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, WaveFormat(2, 8000, 16), {4, 4000, 1, 0});
    // 4000 bytes at 4 a frame are 1000 frames, which at 8000 Hz last 0.125 s or 1250000 units. The
    // stamps thus agree with the data and leave no gaps.
    for (int i = 0; i < 8; ++i) b.Timed(i * 1250000, (i + 1) * 1250000, 1, Bytes(4000, static_cast<unsigned char>(i)));
    ScratchDir dir;
    const std::string in = dir.Write("a.stream", b);
    const CliResult r = RunCli({"stream", "export", "--quiet", in, dir.Path("a.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto probe = Probe(dir.Path("a.wav"), "stream=sample_rate,channels,codec_name:format=duration");
    EXPECT_EQ(probe["sample_rate"], "8000");
    EXPECT_EQ(probe["channels"], "2");
    EXPECT_EQ(probe["codec_name"], "pcm_s16le");
    EXPECT_EQ(probe["duration"], "1.000000");   // 8 x 1000 frames of 4 bytes
}

TEST(StreamExportTest, CompressedSamplesOfAKnownCodecAreCopiedAsTheyAre)
{
    // Three JPEG pictures from FFmpeg, one sample each, under the MJPG FOURCC.
    const std::string jpegs = Capture("ffmpeg -v error -f lavfi -i testsrc=size=32x32:rate=25 -frames:v 3 -c:v mjpeg "
                                      "-f image2pipe -");
    std::vector<Bytes> pictures;
    // FF D9 is JPEG's end-of-image marker, and compressed data inside a picture escapes its FF
    // bytes, so each hit ends a picture. The marker's two bytes stay with the picture, so the
    // pieces joined again are exactly jpegs, as the last check needs.
    for (size_t begin = 0, end; (end = jpegs.find("\xFF\xD9", begin)) != std::string::npos; begin = end + 2) {
        pictures.emplace_back(jpegs.begin() + static_cast<long>(begin), jpegs.begin() + static_cast<long>(end + 2));
    }
    ASSERT_EQ(pictures.size(), 3u);
    Bytes format = VideoFormat(32, 32, 24);
    // Has to be set before the format is written by Type, so that the format block and the subtype
    // name the same codec.
    reinterpret_cast<VIDEOINFOHEADER*>(format.data())->bmiHeader.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
    ByteBuilder b;
    b.Type(MEDIATYPE_Video, FourCCGuid(MAKEFOURCC('M', 'J', 'P', 'G')), FORMAT_VideoInfo, format, {2, 65536, 1, 0});
    // Three pictures of 40 ms give the 0.12 s checked below.
    for (size_t i = 0; i < pictures.size(); ++i) b.Timed(int64_t(i) * 400000, int64_t(i + 1) * 400000, 1, pictures[i]);
    ScratchDir dir;
    const CliResult r = RunCli({"stream", "export", "--quiet", dir.Write("m.stream", b), dir.Path("m.mkv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto probe = Probe(dir.Path("m.mkv"), "stream=nb_read_frames,codec_name,width:format=duration");
    EXPECT_EQ(probe["codec_name"], "mjpeg");
    EXPECT_EQ(probe["nb_read_frames"], "3");
    EXPECT_EQ(probe["width"], "32");
    EXPECT_EQ(probe["duration"], "0.120000");
    // The packets are the samples' bytes.
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + dir.Path("m.mkv") + "' -c copy -f image2pipe -"), jpegs);
}

// Exit 1 stands for an input that was opened but could not be exported, 2 for one that could not
// be opened.
TEST(StreamExportTest, WhatCannotBeExportedFailsWithAReason)
{
    ScratchDir dir;
    const std::string stream = dir.Write("s.stream", ByteBuilder().Type(MEDIATYPE_Stream, GUID_NULL, GUID_NULL, {}, {1, 1, 1, 0}).Untimed(0, {1}));
    // The input exports well elsewhere, so with it only the output name can be the cause: an
    // extension with no known format, or a missing folder.
    const std::string video = dir.Write("v.stream", VideoFile(MEDIASUBTYPE_RGB24, kW, kH, 24, {Gradient24()}));
    struct Case {
        std::string in, out;
        int exit;
    } cases[] = {
        {stream, dir.Path("s.mp4"), 1},
        {video, dir.Path("v.unknown-extension"), 1},
        {video, dir.Path("no-such-folder/v.mp4"), 1},
        {dir.Path("missing.stream"), dir.Path("m.mp4"), 2},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli({"stream", "export", "--quiet", c.in, c.out});
        EXPECT_EQ(r.exitCode, c.exit) << c.out;
        // The reason must reach standard error even under --quiet.
        EXPECT_NE(r.err.find("corvane-cli stream: "), std::string::npos) << c.out;
    }
}

} // namespace
} // namespace cli_test
