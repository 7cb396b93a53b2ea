// What the decoders' input pins accept: a stream is taken exactly when a
// decoder opens for it, and a malformed format block is refused before it is
// read, so a stream that cannot play is refused at connection.
#include "stock_fixture.h"

#include <cstring>
#include <framework/media_type_record.h>

namespace stockfilters::testing {
namespace {

// Builds media types by hand and puts them to the decoders' input pins through QueryAccept, with
// no graph and no connection. Each row of a table holds the type's GUIDs, a format block made by
// VideoBlock or WaveBlock, or given as bare bytes, and the expected verdict; the first test walks
// the rows against one instance of each decoder. The second test makes new decoders and looks at
// their output pins while the inputs are still unconnected.
constexpr DWORD FourCC(const char (&s)[5])
{
    // The array reference admits only four characters and their terminator. The first character
    // lands in the lowest byte, so "H264" gives 0x34363248.
    return MAKEFOURCC(s[0], s[1], s[2], s[3]);
}

struct TypeCase {
    const char* what;
    bool video; // which decoder is asked
    GUID major, subtype, format;
    // Its size becomes cbFormat, so a row describes a truncated block simply by holding fewer
    // bytes.
    std::vector<BYTE> block;
    bool accepted;
};

// Fills only the header fields the rows vary; planes and bit count stay zero. A size below the
// default cuts the block's tail, a larger one would append zero bytes.
std::vector<BYTE> VideoBlock(DWORD fourcc, LONG width, LONG height, size_t size = sizeof(VIDEOINFOHEADER))
{
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biCompression = fourcc;
    std::vector<BYTE> block(sizeof vih);
    std::memcpy(block.data(), &vih, sizeof vih);
    // Resizing comes after the copy, which needs room for the whole header. With size 60 the block
    // ends just behind biHeight (48 bytes before the bitmap header, then three fields of 4), so
    // biCompression is gone while biSize still claims a full header.
    block.resize(size);
    return block;
}

// cbSize is what the header claims and extra is what really follows it, so a row can make the two
// disagree: 200 claimed with 2 present.
std::vector<BYTE> WaveBlock(WORD tag, WORD channels, DWORD rate, WORD bits, WORD cbSize = 0, size_t extra = 0)
{
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = tag;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    // Integer division: 16-bit stereo gives 2 * 16 / 8 = 4, but 4-bit mono gives 0, and so does a
    // depth of 0. The average byte rate below is then 0 too, and such compressed formats are still
    // expected to be accepted.
    wfx.nBlockAlign = WORD(channels * bits / 8);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    wfx.cbSize = cbSize;
    std::vector<BYTE> block(sizeof wfx + extra);
    std::memcpy(block.data(), &wfx, sizeof wfx);
    return block;
}

using DecoderTypesTest = StockFilterTest;

TEST_F(DecoderTypesTest, InputsTakeWhatDecodesAndRefuseTheRest)
{
    const GUID h264 = FourCCGuid(FourCC("H264"));
    // The subtype and the block's own code are set separately. QQQQ with XVID in the header must
    // be accepted, so the header's code counts when the subtype names nothing known. A height of
    // -144 is valid, while a width of 0 or of 1 << 20 (1048576) is not.
    const TypeCase cases[] = {
        {"H.264", true, MEDIATYPE_Video, h264, FORMAT_VideoInfo, VideoBlock(FourCC("H264"), 176, 144), true},
        {"known FOURCC under an unknown subtype", true, MEDIATYPE_Video, FourCCGuid(FourCC("QQQQ")),
         FORMAT_VideoInfo, VideoBlock(FourCC("XVID"), 176, 144), true},
        {"top-down picture", true, MEDIATYPE_Video, h264, FORMAT_VideoInfo,
         VideoBlock(FourCC("H264"), 176, -144), true},
        {"unknown FOURCC", true, MEDIATYPE_Video, FourCCGuid(FourCC("ZZZZ")), FORMAT_VideoInfo,
         VideoBlock(FourCC("ZZZZ"), 176, 144), false},
        {"Cinepak, a codec only libavformat's tag table names", true, MEDIATYPE_Video,
         FourCCGuid(FourCC("cvid")), FORMAT_VideoInfo, VideoBlock(FourCC("cvid"), 176, 144), true},
        {"MS Video 1 under another of its FOURCCs", true, MEDIATYPE_Video, FourCCGuid(FourCC("CRAM")),
         FORMAT_VideoInfo, VideoBlock(FourCC("CRAM"), 176, 144), true},
        {"uncompressed YUY2 is for a renderer", true, MEDIATYPE_Video, FourCCGuid(FourCC("YUY2")),
         FORMAT_VideoInfo, VideoBlock(FourCC("YUY2"), 176, 144), false},
        {"WMV3 without its sequence header", true, MEDIATYPE_Video, FourCCGuid(FourCC("WMV3")),
         FORMAT_VideoInfo, VideoBlock(FourCC("WMV3"), 176, 144), false},
        {"block shorter than its header", true, MEDIATYPE_Video, h264, FORMAT_VideoInfo,
         VideoBlock(FourCC("H264"), 176, 144, 60), false},
        {"no picture", true, MEDIATYPE_Video, h264, FORMAT_VideoInfo, VideoBlock(FourCC("H264"), 0, 144),
         false},
        {"picture too large", true, MEDIATYPE_Video, h264, FORMAT_VideoInfo,
         VideoBlock(FourCC("H264"), 1 << 20, 144), false},
        {"audio at the video decoder", true, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         WaveBlock(WAVE_FORMAT_PCM, 2, 44100, 16), false},
        {"PCM 16-bit", false, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         WaveBlock(WAVE_FORMAT_PCM, 2, 44100, 16), true},
        {"PCM 24-bit", false, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         WaveBlock(WAVE_FORMAT_PCM, 2, 48000, 24), true},
        {"PCM 12-bit", false, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         WaveBlock(WAVE_FORMAT_PCM, 2, 44100, 12), false},
        {"MP3", false, MEDIATYPE_Audio, FourCCGuid(0x0055), FORMAT_WaveFormatEx,
         WaveBlock(0x0055, 1, 44100, 0), true},
        {"Yamaha ADPCM, only in libavformat's tag table", false, MEDIATYPE_Audio, FourCCGuid(0x0020),
         FORMAT_WaveFormatEx, WaveBlock(0x0020, 1, 22050, 4), true},
        {"unknown wave format tag", false, MEDIATYPE_Audio, FourCCGuid(0x7777), FORMAT_WaveFormatEx,
         WaveBlock(0x7777, 1, 22050, 16), false},
        {"extra bytes beyond the block", false, MEDIATYPE_Audio, FourCCGuid(0x00FF), FORMAT_WaveFormatEx,
         WaveBlock(0x00FF, 2, 44100, 0, 200, 2), false},
        {"no channels", false, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         WaveBlock(WAVE_FORMAT_PCM, 0, 44100, 16), false},
        {"wave format cut short", false, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         std::vector<BYTE>(10), false},
        {"video at the audio decoder", false, MEDIATYPE_Video, h264, FORMAT_VideoInfo,
         VideoBlock(FourCC("H264"), 176, 144), false},
    };
    ComRef<IBaseFilter> video = Create(CLSID_StockVideoDecoder);
    ComRef<IBaseFilter> audio = Create(CLSID_StockAudioDecoder);
    // Stops here if either class could not be created, before the pointers are used.
    ASSERT_TRUE(video && audio);
    ComRef<IPin> videoInput, audioInput;
    ASSERT_EQ(video->FindPin(u"Input", videoInput.Out()), S_OK);
    ASSERT_EQ(audio->FindPin(u"Input", audioInput.Out()), S_OK);
    for (const TypeCase& c : cases) {
        // The row is const and pbFormat is a pointer to writable bytes, hence a copy. The type
        // only borrows it, so the copy has to live until QueryAccept returns.
        std::vector<BYTE> block = c.block;
        AM_MEDIA_TYPE mt{};
        mt.majortype = c.major;
        mt.subtype = c.subtype;
        mt.formattype = c.format;
        mt.cbFormat = ULONG(block.size());
        mt.pbFormat = block.data();
        IPin* input = c.video ? videoInput.get() : audioInput.get();
        // A refusal has to be exactly S_FALSE; an error code fails the row as well. EXPECT lets
        // the remaining rows run, and the row's text tells which one failed.
        EXPECT_EQ(input->QueryAccept(&mt), c.accepted ? S_OK : S_FALSE) << c.what;
    }
}

TEST_F(DecoderTypesTest, OutputsOfferNothingUntilTheInputIsConnected)
{
    for (const CLSID* clsid : {&CLSID_StockVideoDecoder, &CLSID_StockAudioDecoder}) {
        ComRef<IBaseFilter> decoder = Create(*clsid);
        ASSERT_TRUE(decoder);
        ComRef<IPin> output;
        ASSERT_EQ(decoder->FindPin(u"Output", output.Out()), S_OK);
        ComRef<IEnumMediaTypes> types;
        // Asking for the enumerator must succeed even with nothing to list; the emptiness shows
        // only in Next.
        ASSERT_EQ(output->EnumMediaTypes(types.Out()), S_OK);
        AM_MEDIA_TYPE* mt = nullptr;
        // The fetched count may be null because just one type is requested. S_FALSE means fewer
        // than requested, here none, so there is no type to free.
        EXPECT_EQ(types->Next(1, &mt, nullptr), S_FALSE);
    }
}

} // namespace
} // namespace stockfilters::testing
