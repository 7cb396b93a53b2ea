// Media types of the stock filters: what the splitter offers for a stream,
// how a decoder rebuilds the codec from a media type alone, and the
// uncompressed types the decoders deliver.
//
// Compressed types (splitter → decoder):
//   video: MEDIATYPE_Video, subtype from the codec table, FORMAT_VideoInfo;
//          the block is a VIDEOINFOHEADER (biCompression the FOURCC, biSize
//          40) followed by the codec's extra data, cbFormat covering both.
//          H.264 with avcC extra data (MP4, 3GP) is AVC1, with start codes
//          H264.
//   audio: MEDIATYPE_Audio, subtype from the codec table, FORMAT_WaveFormatEx;
//          a WAVEFORMATEX (wFormatTag the wave tag) whose cbSize extra bytes
//          follow it, cbFormat 18 + cbSize.
// Uncompressed types (decoder → renderer):
//   video: RGB565 (BI_BITFIELDS, with its three masks after the header),
//          RGB24 or RGB32 (BI_RGB); bottom-up (positive biHeight), rows padded
//          to 4 bytes, fixed-size samples of biSizeImage.
//   audio: PCM, 16-bit signed, interleaved channels.
// Format blocks are task memory owned by the MediaTypeRecord. Every function
// that reads a media type checks its sizes before it reads the block.
#pragma once

#include "ffmpeg.h"

#include <framework/media_type_record.h>
#include <platform/dshow.h>

namespace stockfilters {

// The splitter's type for a stream. S_FALSE (mt untouched) for a stream the
// table cannot name, which the splitter then leaves out; E_OUTOFMEMORY.
HRESULT MediaTypeForStream(const AVStream& stream, framework::MediaTypeRecord& mt);

// Rebuilds codec parameters (codec, size or channels and rate, extra data)
// from a compressed type. VFW_E_TYPE_NOT_ACCEPTED for a type that is not
// video or audio of a known codec or whose block is malformed; E_OUTOFMEMORY.
HRESULT ParametersForMediaType(const AM_MEDIA_TYPE& mt, AVCodecParameters& par);

// The picture header and frame duration of a FORMAT_VideoInfo or
// FORMAT_VideoInfo2 block, copied out (the block need not be aligned). The
// size of the block's header (what extra data follows), 0 when there is no
// whole one.
size_t ReadVideoPicture(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER& picture, REFERENCE_TIME& frameTime);

// The decoders' output formats.
struct RgbFormat {
    const GUID* subtype;
    WORD bits;
    AVPixelFormat pixels; // the same bytes as the DIB row: B, G, R order
};
// RGB565, RGB24, RGB32 in the order the video decoder offers them (the
// device's screen is 16-bit); index past the end gives null.
const RgbFormat* RgbFormatAt(int index);
const RgbFormat* RgbFormatFor(REFGUID subtype);
// Bytes of one DIB row: width * bits / 8 rounded up to 4.
LONG DibStride(LONG width, WORD bits);

HRESULT MakeRgbType(const RgbFormat& format, LONG width, LONG height, REFERENCE_TIME frameTime,
                    framework::MediaTypeRecord& mt);
HRESULT MakePcmType(WORD channels, DWORD rate, framework::MediaTypeRecord& mt);

// The picture of an uncompressed video type: VFW_E_TYPE_NOT_ACCEPTED unless
// it is FORMAT_VideoInfo with one of the RGB formats and a whole header.
HRESULT ReadRgbType(const AM_MEDIA_TYPE& mt, const RgbFormat*& format, BITMAPINFOHEADER& picture);
// The wave format of an audio type with a whole WAVEFORMATEX block.
const WAVEFORMATEX* ReadWaveFormat(const AM_MEDIA_TYPE& mt);

} // namespace stockfilters
