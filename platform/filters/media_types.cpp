/*
 * Translates between libavformat's stream parameters and DirectShow media types, and builds and
 * reads the uncompressed RGB and PCM types. MediaTypeForStream looks up a codec row and passes it
 * to the video or audio builder, which fills a header that SetFormat joins with the codec's extra
 * data in one format block. ParametersForMediaType goes the other way: it checks the header, finds
 * the row by subtype or else by tag, and copies the extra data out. A stream that cannot be
 * expressed gives S_FALSE, not an error.
 */
#include "media_types.h"

#include "codec_table.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <platform/com.h>

namespace stockfilters {
namespace {

using framework::MediaTypeRecord;

// Bounds a type must keep to be believed: no picture side above this, no
// extra data above this many bytes.
constexpr LONG kMaxPictureSide = 16384;
constexpr size_t kMaxExtraData = 1 << 20;

// Replaces mt's format block with header followed by extra.
HRESULT SetFormat(MediaTypeRecord& mt, REFGUID formattype, const void* header, size_t headerSize,
                  const uint8_t* extra, size_t extraSize)
{
    // The new block is complete before mt is cleared, so running out of memory leaves mt as it
    // was. Callers set the major type, subtype and sample fields only after this succeeds, because
    // Clear comes first.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(headerSize + extraSize));
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(block, header, headerSize);
    if (extraSize) std::memcpy(block + headerSize, extra, extraSize);
    mt.Clear();
    mt.formattype = formattype;
    mt.cbFormat = static_cast<ULONG>(headerSize + extraSize);
    mt.pbFormat = block;
    return S_OK;
}

HRESULT CopyExtraData(AVCodecParameters& par, const BYTE* extra, size_t size)
{
    // The old data goes first and the size drops to 0 with it, so an early return cannot leave a
    // size without a buffer.
    av_freep(&par.extradata);
    par.extradata_size = 0;
    if (size == 0) return S_OK;
    if (size > kMaxExtraData) return VFW_E_TYPE_NOT_ACCEPTED;
    // FFmpeg requires zeroed padding behind extra data, as its readers may run past the end;
    // extradata_size leaves the padding out.
    par.extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par.extradata) return E_OUTOFMEMORY;
    std::memcpy(par.extradata, extra, size);
    par.extradata_size = static_cast<int>(size);
    return S_OK;
}

REFERENCE_TIME FrameTime(const AVStream& stream)
{
    // The average rate wins over r_frame_rate when known. 30000/1001 gives 10,000,000 * 1001 /
    // 30000, rounded to 333,667; an unknown rate gives 0.
    AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    return av_rescale(10'000'000, rate.den, rate.num);
}

DWORD VideoTag(const AVCodecParameters& par, const CodecRow* row)
{
    // An avcC record starts with version byte 1, whereas Annex B data starts with a zero of its
    // start code. AVC1 says that the samples hold length-prefixed NAL units.
    bool avcC = par.extradata_size > 0 && par.extradata[0] == 1;
    if (par.codec_id == AV_CODEC_ID_H264 && avcC) return MAKEFOURCC('A', 'V', 'C', '1');
    return row ? row->tag : par.codec_tag;
}

HRESULT VideoTypeForStream(const AVStream& stream, const CodecRow* row, MediaTypeRecord& mt)
{
    const AVCodecParameters& par = *stream.codecpar;
    DWORD tag = VideoTag(par, row);
    if (tag == 0 || par.width <= 0 || par.height <= 0) return S_FALSE;
    VIDEOINFOHEADER vih{};
    vih.dwBitRate = static_cast<DWORD>(par.bit_rate > 0 ? par.bit_rate : 0);
    vih.AvgTimePerFrame = FrameTime(stream);
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = par.width;
    vih.bmiHeader.biHeight = par.height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount =
        static_cast<WORD>(par.bits_per_coded_sample > 0 ? par.bits_per_coded_sample : 24);
    vih.bmiHeader.biCompression = tag;
    HRESULT hr = SetFormat(mt, FORMAT_VideoInfo, &vih, sizeof vih, par.extradata, par.extradata_size);
    if (FAILED(hr)) return hr;
    mt.majortype = MEDIATYPE_Video;
    // A tag that VideoTag did not take from the row gets a GUID derived from it, so subtype and
    // biCompression agree.
    mt.subtype = (row && row->tag == tag) ? row->subtype : FourCCGuid(tag);
    mt.bFixedSizeSamples = FALSE;
    mt.bTemporalCompression = par.codec_id != AV_CODEC_ID_MJPEG;
    mt.lSampleSize = 0;
    return S_OK;
}

bool IsPcm(const CodecRow* row)
{
    return row && row->bits != 0;
}

HRESULT AudioTypeForStream(const AVStream& stream, const CodecRow* row, MediaTypeRecord& mt)
{
    const AVCodecParameters& par = *stream.codecpar;
    DWORD tag = row ? row->tag : par.codec_tag;
    int channels = par.ch_layout.nb_channels;
    // wFormatTag has 16 bits, so a four-character tag, which some containers use for audio, cannot
    // be carried and the stream is left out.
    if (tag == 0 || tag > 0xFFFF || channels <= 0 || par.sample_rate <= 0) return S_FALSE;
    // Keeps header and extra data together within 65,535 bytes, so cbSize below cannot be cut off.
    if (par.extradata_size > 0xFFFF - static_cast<int>(sizeof(WAVEFORMATEX))) return S_FALSE;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = static_cast<WORD>(tag);
    wfx.nChannels = static_cast<WORD>(channels);
    wfx.nSamplesPerSec = static_cast<DWORD>(par.sample_rate);
    if (IsPcm(row)) {
        wfx.wBitsPerSample = static_cast<WORD>(row->bits);
        // 16-bit stereo gives blocks of 2 * 16 / 8 = 4 bytes, and at 44,100 Hz 176,400 bytes a
        // second.
        wfx.nBlockAlign = static_cast<WORD>(channels * row->bits / 8);
        wfx.nAvgBytesPerSec = wfx.nBlockAlign * wfx.nSamplesPerSec;
    } else {
        wfx.wBitsPerSample = static_cast<WORD>(par.bits_per_coded_sample);
        wfx.nBlockAlign = static_cast<WORD>(par.block_align > 0 ? par.block_align : 1);
        wfx.nAvgBytesPerSec = static_cast<DWORD>(par.bit_rate > 0 ? par.bit_rate / 8 : 0);
    }
    wfx.cbSize = static_cast<WORD>(par.extradata_size);
    HRESULT hr = SetFormat(mt, FORMAT_WaveFormatEx, &wfx, sizeof wfx, par.extradata, par.extradata_size);
    if (FAILED(hr)) return hr;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = row ? row->subtype : FourCCGuid(tag);
    mt.bFixedSizeSamples = IsPcm(row);
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = IsPcm(row) ? wfx.nBlockAlign : 0;
    return S_OK;
}

HRESULT VideoParameters(const AM_MEDIA_TYPE& mt, AVCodecParameters& par)
{
    BITMAPINFOHEADER picture;
    REFERENCE_TIME frameTime = 0;
    size_t headerSize = ReadVideoPicture(mt, picture, frameTime);
    if (!headerSize) return VFW_E_TYPE_NOT_ACCEPTED;
    const CodecRow* row = RowForSubtype(AVMEDIA_TYPE_VIDEO, mt.subtype);
    if (!row) row = RowForTag(AVMEDIA_TYPE_VIDEO, picture.biCompression);
    // A negative height marks a top-down picture; only its size matters here, so -480 becomes 480.
    LONG width = picture.biWidth, height = std::labs(picture.biHeight);
    if (!row || width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return VFW_E_TYPE_NOT_ACCEPTED;
    par.codec_type = AVMEDIA_TYPE_VIDEO;
    par.codec_id = row->codec;
    par.codec_tag = picture.biCompression;
    par.width = width;
    par.height = height;
    return CopyExtraData(par, mt.pbFormat + headerSize, mt.cbFormat - headerSize);
}

HRESULT AudioParameters(const AM_MEDIA_TYPE& mt, AVCodecParameters& par)
{
    const WAVEFORMATEX* wfx = ReadWaveFormat(mt);
    // ReadWaveFormat guarantees at least a whole header, so the subtraction cannot wrap; cbSize
    // must not claim more bytes than follow the header.
    if (!wfx || wfx->cbSize > mt.cbFormat - sizeof(WAVEFORMATEX)) return VFW_E_TYPE_NOT_ACCEPTED;
    // The sample width goes along because PCM of different widths shares one subtype and tag.
    const CodecRow* row = RowForSubtype(AVMEDIA_TYPE_AUDIO, mt.subtype, wfx->wBitsPerSample);
    if (!row) row = RowForTag(AVMEDIA_TYPE_AUDIO, wfx->wFormatTag, wfx->wBitsPerSample);
    if (!row || wfx->nChannels == 0 || wfx->nChannels > 8 || wfx->nSamplesPerSec == 0 ||
        wfx->nSamplesPerSec > 768000)
        return VFW_E_TYPE_NOT_ACCEPTED;
    par.codec_type = AVMEDIA_TYPE_AUDIO;
    par.codec_id = row->codec;
    par.codec_tag = wfx->wFormatTag;
    par.sample_rate = static_cast<int>(wfx->nSamplesPerSec);
    // Releases a channel map the old layout may own before it is overwritten. WAVEFORMATEX names
    // no speakers, so the default layout for the count is used, stereo for 2.
    av_channel_layout_uninit(&par.ch_layout);
    av_channel_layout_default(&par.ch_layout, wfx->nChannels);
    par.block_align = wfx->nBlockAlign;
    par.bits_per_coded_sample = wfx->wBitsPerSample;
    // Widened before the multiplication, as 32 bits would overflow from 536,870,912 bytes a
    // second.
    par.bit_rate = static_cast<int64_t>(wfx->nAvgBytesPerSec) * 8;
    return CopyExtraData(par, mt.pbFormat + sizeof(WAVEFORMATEX), wfx->cbSize);
}

// RGB24 and RGB32 store blue first in memory, hence the BGR pixel formats. RgbFormatAt offers the
// formats in this order.
constexpr RgbFormat kRgbFormats[] = {
    {&MEDIASUBTYPE_RGB565, 16, AV_PIX_FMT_RGB565LE},
    {&MEDIASUBTYPE_RGB24, 24, AV_PIX_FMT_BGR24},
    {&MEDIASUBTYPE_RGB32, 32, AV_PIX_FMT_BGR0},
};

// RGB565's colour masks, which follow the header under BI_BITFIELDS.
constexpr DWORD kRgb565Masks[3] = {0xF800, 0x07E0, 0x001F};

} // namespace

HRESULT MediaTypeForStream(const AVStream& stream, MediaTypeRecord& mt)
{
    const AVCodecParameters& par = *stream.codecpar;
    int bits = av_get_bits_per_sample(par.codec_id);
    const CodecRow* row = RowForCodec(par.codec_id, bits);
    // A row for another kind of stream would give a wrong tag and subtype; without it the builders
    // fall back to the container's codec_tag.
    if (row && row->kind != par.codec_type) row = nullptr;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO) return VideoTypeForStream(stream, row, mt);
    if (par.codec_type == AVMEDIA_TYPE_AUDIO) return AudioTypeForStream(stream, row, mt);
    return S_FALSE;
}

HRESULT ParametersForMediaType(const AM_MEDIA_TYPE& mt, AVCodecParameters& par)
{
    if (mt.majortype == MEDIATYPE_Video) return VideoParameters(mt, par);
    if (mt.majortype == MEDIATYPE_Audio) return AudioParameters(mt, par);
    return VFW_E_TYPE_NOT_ACCEPTED;
}

size_t ReadVideoPicture(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER& picture, REFERENCE_TIME& frameTime)
{
    if (!mt.pbFormat) return 0;
    size_t headerSize = 0, offset = 0;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        headerSize = sizeof(VIDEOINFOHEADER);
        offset = offsetof(VIDEOINFOHEADER, bmiHeader);
    } else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        headerSize = sizeof(VIDEOINFOHEADER2);
        offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    } else {
        return 0;
    }
    static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == offsetof(VIDEOINFOHEADER2, AvgTimePerFrame));
    std::memcpy(&picture, mt.pbFormat + offset, sizeof picture);
    std::memcpy(&frameTime, mt.pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), sizeof frameTime);
    return headerSize;
}

const RgbFormat* RgbFormatAt(int index)
{
    // Null past the end lets a caller count up from 0 until the formats run out.
    if (index < 0 || index >= static_cast<int>(std::size(kRgbFormats))) return nullptr;
    return &kRgbFormats[index];
}

const RgbFormat* RgbFormatFor(REFGUID subtype)
{
    for (const RgbFormat& format : kRgbFormats)
        if (*format.subtype == subtype) return &format;
    return nullptr;
}

LONG DibStride(LONG width, WORD bits)
{
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, rounded up to 4
    // words or 16 bytes.
    return ((width * bits + 31) / 32) * 4;
}

HRESULT MakeRgbType(const RgbFormat& format, LONG width, LONG height, REFERENCE_TIME frameTime,
                    MediaTypeRecord& mt)
{
    VIDEOINFOHEADER vih{};
    vih.rcSource = {0, 0, width, height};
    vih.rcTarget = vih.rcSource;
    vih.AvgTimePerFrame = frameTime;
    BITMAPINFOHEADER& bmi = vih.bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = width;
    bmi.biHeight = height; // bottom-up
    bmi.biPlanes = 1;
    bmi.biBitCount = format.bits;
    // 16 bits under BI_RGB would mean 5-5-5 pixels; 5-6-5 needs BI_BITFIELDS and the three masks
    // that are appended behind the header.
    bmi.biCompression = format.bits == 16 ? BI_BITFIELDS : BI_RGB;
    bmi.biSizeImage = static_cast<DWORD>(DibStride(width, format.bits) * height);
    const auto* masks = reinterpret_cast<const uint8_t*>(kRgb565Masks);
    HRESULT hr =
        SetFormat(mt, FORMAT_VideoInfo, &vih, sizeof vih, masks, format.bits == 16 ? sizeof kRgb565Masks : 0);
    if (FAILED(hr)) return hr;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = *format.subtype;
    mt.bFixedSizeSamples = TRUE;
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = bmi.biSizeImage;
    return S_OK;
}

HRESULT MakePcmType(WORD channels, DWORD rate, MediaTypeRecord& mt)
{
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = static_cast<WORD>(channels * 2);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    HRESULT hr = SetFormat(mt, FORMAT_WaveFormatEx, &wfx, sizeof wfx, nullptr, 0);
    if (FAILED(hr)) return hr;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = TRUE;
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = wfx.nBlockAlign;
    return S_OK;
}

HRESULT ReadRgbType(const AM_MEDIA_TYPE& mt, const RgbFormat*& format, BITMAPINFOHEADER& picture)
{
    // format is written even if the type is then refused, and may be null, so it counts only with
    // S_OK.
    format = RgbFormatFor(mt.subtype);
    if (mt.majortype != MEDIATYPE_Video || !format || mt.formattype != FORMAT_VideoInfo || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::memcpy(&picture, mt.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof picture);
    if (picture.biBitCount != format->bits) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

const WAVEFORMATEX* ReadWaveFormat(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX))
        return nullptr;
    // Points into mt's own format block, so it lasts only as long as that block; cbSize is left
    // for the caller to check.
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

} // namespace stockfilters
