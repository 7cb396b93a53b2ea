// The codec table: the device's published rows first, then every other codec
// the installed FFmpeg decodes, with the tag libavformat's RIFF tables give it.
#include "codec_table.h"

#include <vector>

namespace stockfilters {
namespace {

constexpr AVMediaType kVideo = AVMEDIA_TYPE_VIDEO;
constexpr AVMediaType kAudio = AVMEDIA_TYPE_AUDIO;

// Subtype and tag come from the same FOURCC, so both lookups lead to the same row. MAKEFOURCC puts
// the first character in the low byte: 'H', '2', '6', '4' gives 0x34363248. Values are compared
// exactly, so upper and lower case spellings need rows of their own.
constexpr CodecRow Video(AVCodecID codec, char a, char b, char c, char d)
{
    DWORD fourcc = MAKEFOURCC(a, b, c, d);
    return {codec, kVideo, FourCCGuid(fourcc), fourcc, 0};
}

// The wave tag takes the place that the FOURCC has in a video row. The default of 0 bits lets a
// row match any sample width; the PCM and float rows name a width because several of them share
// one tag.
constexpr CodecRow Audio(AVCodecID codec, WORD tag, int bits = 0)
{
    return {codec, kAudio, FourCCGuid(tag), tag, bits};
}

// Wave format tags as registered: 0x0050 MPEG, 0x0055 MPEGLAYER3, 0x00FF raw
// AAC, 0x0160-0x0163 the Windows Media Audio family.
constexpr CodecRow kRows[] = {
    Video(AV_CODEC_ID_H264, 'H', '2', '6', '4'),
    Video(AV_CODEC_ID_H264, 'A', 'V', 'C', '1'), // length-prefixed, avcC extra data
    Video(AV_CODEC_ID_H264, 'h', '2', '6', '4'),
    Video(AV_CODEC_ID_H264, 'X', '2', '6', '4'),
    Video(AV_CODEC_ID_H264, 'x', '2', '6', '4'),
    Video(AV_CODEC_ID_H264, 'a', 'v', 'c', '1'),
    Video(AV_CODEC_ID_HEVC, 'H', 'E', 'V', 'C'),
    Video(AV_CODEC_ID_HEVC, 'H', '2', '6', '5'),
    Video(AV_CODEC_ID_HEVC, 'h', 'v', 'c', '1'),
    Video(AV_CODEC_ID_HEVC, 'h', 'e', 'v', '1'),
    Video(AV_CODEC_ID_MPEG4, 'M', 'P', '4', 'V'),
    Video(AV_CODEC_ID_MPEG4, 'm', 'p', '4', 'v'),
    Video(AV_CODEC_ID_MPEG4, 'X', 'V', 'I', 'D'),
    Video(AV_CODEC_ID_MPEG4, 'x', 'v', 'i', 'd'),
    Video(AV_CODEC_ID_MPEG4, 'D', 'I', 'V', 'X'),
    Video(AV_CODEC_ID_MPEG4, 'd', 'i', 'v', 'x'),
    Video(AV_CODEC_ID_MPEG4, 'D', 'X', '5', '0'),
    Video(AV_CODEC_ID_MPEG4, 'F', 'M', 'P', '4'),
    Video(AV_CODEC_ID_MSMPEG4V3, 'M', 'P', '4', '3'),
    Video(AV_CODEC_ID_MSMPEG4V3, 'D', 'I', 'V', '3'),
    Video(AV_CODEC_ID_MSMPEG4V2, 'M', 'P', '4', '2'),
    Video(AV_CODEC_ID_MSMPEG4V1, 'M', 'P', 'G', '4'),
    Video(AV_CODEC_ID_WMV1, 'W', 'M', 'V', '1'),
    Video(AV_CODEC_ID_WMV2, 'W', 'M', 'V', '2'),
    Video(AV_CODEC_ID_WMV3, 'W', 'M', 'V', '3'),
    Video(AV_CODEC_ID_VC1, 'W', 'V', 'C', '1'),
    Video(AV_CODEC_ID_VC1, 'W', 'M', 'V', 'A'),
    Video(AV_CODEC_ID_H263, 'H', '2', '6', '3'),
    Video(AV_CODEC_ID_H263, 's', '2', '6', '3'),
    Video(AV_CODEC_ID_H263, 'h', '2', '6', '3'),
    Video(AV_CODEC_ID_MJPEG, 'M', 'J', 'P', 'G'),
    Video(AV_CODEC_ID_MPEG2VIDEO, 'M', 'P', 'G', '2'),
    Video(AV_CODEC_ID_VP8, 'V', 'P', '8', '0'),
    Video(AV_CODEC_ID_VP9, 'V', 'P', '9', '0'),
    Video(AV_CODEC_ID_AV1, 'A', 'V', '0', '1'),
    // MPEG-1 video has a published subtype; the FOURCC is informational.
    {AV_CODEC_ID_MPEG1VIDEO, kVideo, MEDIASUBTYPE_MPEG1Payload, MAKEFOURCC('M', 'P', 'G', '1'), 0},

    Audio(AV_CODEC_ID_PCM_S16LE, WAVE_FORMAT_PCM, 16),
    Audio(AV_CODEC_ID_PCM_U8, WAVE_FORMAT_PCM, 8),
    Audio(AV_CODEC_ID_PCM_S24LE, WAVE_FORMAT_PCM, 24),
    Audio(AV_CODEC_ID_PCM_S32LE, WAVE_FORMAT_PCM, 32),
    Audio(AV_CODEC_ID_PCM_F32LE, WAVE_FORMAT_IEEE_FLOAT, 32),
    Audio(AV_CODEC_ID_PCM_F64LE, WAVE_FORMAT_IEEE_FLOAT, 64),
    Audio(AV_CODEC_ID_ADPCM_MS, 0x0002),
    Audio(AV_CODEC_ID_PCM_ALAW, 0x0006),
    Audio(AV_CODEC_ID_PCM_MULAW, 0x0007),
    Audio(AV_CODEC_ID_ADPCM_IMA_WAV, 0x0011),
    Audio(AV_CODEC_ID_GSM_MS, 0x0031),
    {AV_CODEC_ID_MP2, kAudio, MEDIASUBTYPE_MPEG1Payload, 0x0050, 0},
    {AV_CODEC_ID_MP1, kAudio, MEDIASUBTYPE_MPEG1Payload, 0x0050, 0},
    Audio(AV_CODEC_ID_MP3, 0x0055),
    Audio(AV_CODEC_ID_AMR_NB, 0x0057),
    Audio(AV_CODEC_ID_AMR_WB, 0x0058),
    Audio(AV_CODEC_ID_AAC, 0x00FF),
    Audio(AV_CODEC_ID_WMAV1, 0x0160),
    Audio(AV_CODEC_ID_WMAV2, 0x0161),
    Audio(AV_CODEC_ID_WMAPRO, 0x0162),
    Audio(AV_CODEC_ID_WMALOSSLESS, 0x0163),
    Audio(AV_CODEC_ID_AC3, 0x2000),
    Audio(AV_CODEC_ID_FLAC, 0xF1AC),
};

// A row with a sample width matches only that width; bits 0 asks for the
// first row of the key.
bool BitsMatch(const CodecRow& row, int bits)
{
    // With the PCM tag, 24 bits passes over the 16 and 8 bit rows and stops at PCM_S24LE; 0 bits
    // stops at the 16 bit row, and 12 bits finds none.
    return row.bits == 0 || bits == 0 || row.bits == bits;
}

template <class Match> const CodecRow* FindListed(Match match)
{
    for (const CodecRow& row : kRows)
        if (match(row)) return &row;
    return nullptr;
}

bool Listed(AVCodecID codec)
{
    return FindListed([&](const CodecRow& row) { return row.codec == codec; }) != nullptr;
}

// A tag the listed rows own stays theirs: the PCM tag in particular is
// decided by sample width there, which libavformat's table does not know.
bool TagListed(AVMediaType kind, DWORD tag)
{
    return FindListed([&](const CodecRow& row) { return row.kind == kind && row.tag == tag; }) != nullptr;
}

const AVCodecTag* const* TagsOf(AVMediaType kind)
{
    static const AVCodecTag* const video[] = {avformat_get_riff_video_tags(), nullptr};
    static const AVCodecTag* const audio[] = {avformat_get_riff_audio_tags(), nullptr};
    return kind == AVMEDIA_TYPE_AUDIO ? audio : video;
}

// One row for every video and audio codec that has a decoder here and a RIFF
// tag but no listed row: the first tag libavformat gives it, as a FOURCC or
// wave-tag subtype. Built once, on first use, and kept for the process.
// Uncompressed pictures are left out: they go to a renderer, not a decoder.
const std::vector<CodecRow>& DecodableRows()
{
    static const std::vector<CodecRow> rows = [] {
        std::vector<CodecRow> out;
        void* state = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&state)) {
            AVMediaType kind = codec->type;
            if (!av_codec_is_decoder(codec) || (kind != kVideo && kind != kAudio) || Listed(codec->id) ||
                codec->id == AV_CODEC_ID_RAWVIDEO)
                continue;
            bool seen = false;
            for (const CodecRow& row : out) seen = seen || row.codec == codec->id;
            DWORD tag = av_codec_get_tag(TagsOf(kind), codec->id);
            if (seen || tag == 0 || TagListed(kind, tag) || (kind == kAudio && tag > 0xFFFF)) continue;
            out.push_back({codec->id, kind, FourCCGuid(tag), tag, 0});
        }
        return out;
    }();
    return rows;
}

template <class Match> const CodecRow* Find(Match match)
{
    if (const CodecRow* row = FindListed(match)) return row;
    for (const CodecRow& row : DecodableRows())
        if (match(row)) return &row;
    return nullptr;
}

const CodecRow* RowOfCodec(AVMediaType kind, AVCodecID codec)
{
    return Find([&](const CodecRow& row) { return row.kind == kind && row.codec == codec; });
}

} // namespace

const CodecRow* RowForCodec(AVCodecID codec, int bits)
{
    return Find([&](const CodecRow& row) { return row.codec == codec && BitsMatch(row, bits); });
}

const CodecRow* RowForSubtype(AVMediaType kind, REFGUID subtype, int bits)
{
    const CodecRow* row = Find([&](const CodecRow& row) {
        return row.kind == kind && row.subtype == subtype && BitsMatch(row, bits);
    });
    if (row || !IsFourCCGuid(subtype)) return row;
    return RowForTag(kind, subtype.Data1, bits);
}

const CodecRow* RowForTag(AVMediaType kind, DWORD tag, int bits)
{
    const CodecRow* row = FindListed(
        [&](const CodecRow& row) { return row.kind == kind && row.tag == tag && BitsMatch(row, bits); });
    if (row || tag == 0 || TagListed(kind, tag)) return row;
    // Other spellings of a tag (case, the alternative FOURCCs of a codec)
    // lead through libavformat's table to the codec's row.
    AVCodecID codec = av_codec_get_id(TagsOf(kind), tag);
    return codec == AV_CODEC_ID_NONE ? nullptr : RowOfCodec(kind, codec);
}

const GUID& MajorTypeOf(AVMediaType kind)
{
    // A kind other than audio yields the video type.
    return kind == AVMEDIA_TYPE_AUDIO ? MEDIATYPE_Audio : MEDIATYPE_Video;
}

} // namespace stockfilters
