/*
 * Checks the text made from media types: whole lines from DescribeMediaType, the format part from
 * FormatDetails and single names from GuidName. Small builders fill a format structure and copy it
 * into a byte vector of a chosen size, so a block can be whole, cut short or absent. A table of
 * cases feeds one parameterized test that wraps each block in an AM_MEDIA_TYPE. The remaining
 * tests call FormatDetails or GuidName directly for frame rates, unaligned or missing blocks and
 * FOURCC names.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <mediatype/media_type_text.h>
#include <platform/dshow.h>
#include <string>
#include <vector>

namespace {

using mediatype::DescribeMediaType;
using mediatype::FormatDetails;
using mediatype::GuidName;

// The UTF-8 form of a line, for readable expectations and failure messages.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    // Each unit from 0x80 up becomes one '?', so different non-ASCII texts can compare equal here.
    // Tests that care about such characters compare the UTF-16 string itself.
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A size below sizeof(Format) gives a truncated block; a larger one leaves zero bytes after the
// structure.
template <class Format> std::vector<BYTE> Bytes(const Format& format, size_t size = sizeof(Format))
{
    std::vector<BYTE> bytes(size);
    // The smaller of the two sizes bounds the copy, so it neither overruns a short vector nor
    // reads past the structure.
    std::memcpy(bytes.data(), &format, std::min(size, sizeof(Format)));
    return bytes;
}

// The frame time is in 100 ns units: 666666 gives 10,000,000 / 666666, about 15 frames per second.
std::vector<BYTE> VideoInfo(LONG width, LONG height, REFERENCE_TIME avg,
                            size_t size = sizeof(VIDEOINFOHEADER))
{
    VIDEOINFOHEADER vih = {};
    vih.AvgTimePerFrame = avg;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    return Bytes(vih, size);
}

std::vector<BYTE> VideoInfo2(LONG width, LONG height, REFERENCE_TIME avg,
                             size_t size = sizeof(VIDEOINFOHEADER2))
{
    // biSize stays 0 here, unlike in VideoInfo; the expected lines still show the image size, so
    // the description must not depend on that field.
    VIDEOINFOHEADER2 vih = {};
    vih.AvgTimePerFrame = avg;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    return Bytes(vih, size);
}

// The structure is packed to 18 bytes: wBitsPerSample fills bytes 14 and 15, and cbSize the last
// two. A size of 16 therefore still holds every field that is printed, while 15 cuts the last of
// them in half.
std::vector<BYTE> Wave(WORD channels, WORD bits, DWORD rate, WORD tag, size_t size = sizeof(WAVEFORMATEX))
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = tag;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    return Bytes(wfx, size);
}

// The label also becomes the test's name, so labels must stay distinct after their punctuation is
// replaced. An empty block stands for a type with no format block at all.
struct DescribeCase {
    const char* label;
    GUID major;
    GUID subtype;
    GUID format;
    std::vector<BYTE> block;
    const char* expected;
};

constexpr GUID kUnknown = {0xE436EB8E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Off by one byte in the tail from the FOURCC base: neither a table row nor a FOURCC.
constexpr GUID kNearFourCC = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x72}};

// A block shorter than the structure its format GUID calls for yields only the two names, with no
// partial details. Sample rates are whole kHz, cut rather than rounded: 11025 / 1000 prints as 11.
// Some rows put a subtype in the major position just to check two names in one line.
const DescribeCase kDescribeCases[] = {
    {"camera preview", MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, VideoInfo(176, 144, 666666),
     "Video/RGB565 176x144 15fps"},
    {"RGB555 is not RGB565", MEDIATYPE_Video, MEDIASUBTYPE_RGB555, FORMAT_VideoInfo,
     VideoInfo(176, 144, 666666), "Video/RGB555 176x144 15fps"},
    {"RGB24, RGB32", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, GUID_NULL, {}, "RGB24/RGB32"},
    {"CD audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, Wave(2, 16, 44100, 1),
     "Audio/PCM 2ch 16bits 44kHz PCM"},
    {"other wave tag", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, FORMAT_WaveFormatEx, Wave(1, 0, 48000, 85),
     "Audio/Mpeg-1 Audio 1ch 0bits 48kHz tag:85"},
    {"kHz drops the remainder", MEDIATYPE_Audio, MEDIASUBTYPE_WAVE, FORMAT_WaveFormatEx, Wave(1, 8, 11025, 1),
     "Audio/WAVE 1ch 8bits 11kHz PCM"},
    {"wave block without cbSize", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
     Wave(2, 16, 22050, 1, 16), "Audio/PCM 2ch 16bits 22kHz PCM"},
    {"wave block cut inside wBitsPerSample", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
     Wave(2, 16, 22050, 1, 15), "Audio/PCM"},
    {"stream without format", MEDIATYPE_Stream, MEDIASUBTYPE_Avi, FORMAT_None, {}, "Stream/AVI"},
    {"ASF, MPEG-1 system", MEDIASUBTYPE_Asf, MEDIASUBTYPE_MPEG1System, GUID_NULL, {}, "ASF/Mpeg-1 System"},
    {"MPEG-1 packet, payload, video",
     MEDIASUBTYPE_MPEG1Packet,
     MEDIASUBTYPE_MPEG1Payload,
     GUID_NULL,
     {},
     "Mpeg-1 Packet/Mpeg-1 Payload"},
    {"MPEG-1 video", MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Video, FORMAT_VideoInfo, {}, "Video/Mpeg-1 Video"},
    {"zero frame time", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, VideoInfo(320, 240, 0),
     "Video/RGB24 320x240 0fps"},
    {"zero frame time, VIDEOINFOHEADER2", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2,
     VideoInfo2(320, 240, 0), "Video/RGB24 320x240 0fps"},
    {"FOURCC with VIDEOINFOHEADER2", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2,
     VideoInfo2(320, 240, 333333), "Video/YUY2 320x240 30fps"},
    {"top-down image", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, VideoInfo(640, -480, 400000),
     "Video/RGB32 640x-480 25fps"},
    {"VIDEOINFOHEADER one byte short", MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo,
     VideoInfo(176, 144, 666666, sizeof(VIDEOINFOHEADER) - 1), "Video/RGB565"},
    {"VIDEOINFOHEADER block in a VideoInfo2 type", MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo2,
     VideoInfo(176, 144, 666666), "Video/RGB565"},
    {"video type without block", MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, {}, "Video/RGB565"},
    {"unknown GUIDs", kUnknown, GUID_NULL, GUID_NULL, {}, "{E436EB8E-...}/{00000000-...}"},
    {"almost FOURCC", MEDIATYPE_Text, kNearFourCC, GUID_NULL, {}, "txts/{32595559-...}"},
};

class DescribeMediaTypeTest : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeMediaTypeTest, WritesTheLine)
{
    const DescribeCase& c = GetParam();
    // The parameter is const but pbFormat points to writable bytes, so the case's block is copied;
    // the copy must live until the description is made.
    std::vector<BYTE> block = c.block;
    AM_MEDIA_TYPE mt = {};
    mt.majortype = c.major;
    mt.subtype = c.subtype;
    mt.formattype = c.format;
    mt.cbFormat = static_cast<ULONG>(block.size());
    // An empty vector's data() need not be null, so null is set explicitly to get the same input
    // on every library.
    mt.pbFormat = block.empty() ? nullptr : block.data();
    EXPECT_EQ(Narrow(DescribeMediaType(mt)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DescribeMediaTypeTest, testing::ValuesIn(kDescribeCases),
                         [](const testing::TestParamInfo<DescribeCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "RGB24, RGB32" becomes "RGB24__RGB32". The cast keeps
                             // isalnum defined for negative char values.
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(FrameRate, PrintsSixSignificantDigitsWithoutTrailingZeros)
{
    // The rate is 10,000,000 / avg. 417083 gives 23.97604..., which six digits make 23.9760 and
    // then 23.976. A frame time of 1 needs more than six digits and switches to exponent form,
    // zero prints 0 instead of dividing, and a negative time keeps its sign.
    const struct {
        REFERENCE_TIME avg;
        const char* fps;
    } cases[] = {
        {333333, "30"}, {333667, "29.97"}, {417083, "23.976"}, {666666, "15"},
        {400000, "25"}, {0, "0"},          {1, "1e+07"},       {-400000, "-25"},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> block = VideoInfo(1, 1, c.avg);
        AM_MEDIA_TYPE mt = {};
        mt.formattype = FORMAT_VideoInfo;
        mt.cbFormat = static_cast<ULONG>(block.size());
        mt.pbFormat = block.data();
        EXPECT_EQ(Narrow(FormatDetails(mt)), std::string("1x1 ") + c.fps + "fps")
            << "AvgTimePerFrame " << c.avg;
    }
}

TEST(FormatDetails, ReadsAFormatBlockAtAnyAddress)
{
    // Format blocks come out of files and peers' buffers with no alignment promise.
    std::vector<BYTE> block = VideoInfo(176, 144, 666666);
    // One spare byte at the front shifts the block to an odd address, where reading its 64-bit
    // frame time through a structure pointer would be misaligned. cbFormat below still gives the
    // unshifted size.
    std::vector<BYTE> shifted(block.size() + 1);
    std::memcpy(shifted.data() + 1, block.data(), block.size());
    AM_MEDIA_TYPE mt = {};
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = static_cast<ULONG>(block.size());
    mt.pbFormat = shifted.data() + 1;
    EXPECT_EQ(Narrow(FormatDetails(mt)), "176x144 15fps");
}

TEST(FormatDetails, IgnoresASizeWithoutABlock)
{
    // pbFormat stays null while cbFormat claims a full structure, so checking the size alone would
    // lead to a null read.
    AM_MEDIA_TYPE mt = {};
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof(WAVEFORMATEX);
    EXPECT_EQ(FormatDetails(mt), u"");
}

TEST(GuidName, FourCCKeepsEveryByteAsOneCharacter)
{
    EXPECT_EQ(GuidName(MEDIATYPE_Text), u"txts");
    EXPECT_EQ(GuidName(MEDIASUBTYPE_H264), u"H264");
    // A zero byte stays in the name, and bytes above 0x7F are not sign-extended.
    EXPECT_EQ(GuidName(FourCCGuid(MAKEFOURCC('Y', 0, 0xE4, 0xFF))), (std::u16string{u'Y', 0, 0xE4, 0xFF}));
    // The expected string is built by length because a u"" literal would end at its first zero;
    // all four zero characters must be there.
    EXPECT_EQ(GuidName(FourCCGuid(0)), std::u16string(4, u'\0'));
}

// The lookup order matters: by the FOURCC rule alone MEDIATYPE_Video would read "vids", and
// MEDIASUBTYPE_PCM, whose first field is 1, would become unprintable characters.
TEST(GuidName, TableWinsOverTheFourCCRule)
{
    // MEDIATYPE_Video, MEDIATYPE_Audio and MEDIASUBTYPE_PCM are FOURCC-shaped too.
    EXPECT_EQ(GuidName(MEDIATYPE_Video), u"Video");
    EXPECT_EQ(GuidName(MEDIATYPE_Audio), u"Audio");
    EXPECT_EQ(GuidName(MEDIASUBTYPE_PCM), u"PCM");
}

} // namespace
