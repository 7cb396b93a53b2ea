// The codec table: which DirectShow media subtype carries which FFmpeg codec,
// in both directions, so that a decoder can rebuild the codec from a media
// type alone.
//
// Each row joins an AVCodecID to a major type, a subtype and the code that the
// format block repeats: the FOURCC of biCompression for video, the registered
// wave format tag of wFormatTag for audio. Subtypes are the published ones
// where they exist (PCM, IEEE float, MPEG-1 payload) and otherwise the FOURCC
// or wave-tag GUID (FourCCGuid). A codec may have several rows (an MPEG-4
// part 2 stream arrives as MP4V, XVID, DIVX, FMP4, ...): the first row of a
// codec is the one the splitter offers; every row is recognised by the
// decoders. PCM rows differ only in their sample width, which the lookup then
// needs as well. Every other codec FFmpeg decodes gets a row from
// libavformat's RIFF tag tables, after the listed ones.
#pragma once

#include "ffmpeg.h"

#include <platform/dshow.h>

namespace stockfilters {

struct CodecRow {
    AVCodecID codec;
    AVMediaType kind; // AVMEDIA_TYPE_VIDEO or AVMEDIA_TYPE_AUDIO
    GUID subtype;
    DWORD tag; // FOURCC (video) or wave format tag (audio)
    int bits;  // PCM sample width the row stands for; 0 for any
};

// The splitter's row for a codec (its first one), or null when the codec has
// no row. bits picks among the PCM rows and is ignored elsewhere.
const CodecRow* RowForCodec(AVCodecID codec, int bits = 0);

// The decoders' lookups: by the media type's subtype, or, for a subtype the
// table does not know, by the tag in its format block.
const CodecRow* RowForSubtype(AVMediaType kind, REFGUID subtype, int bits = 0);
const CodecRow* RowForTag(AVMediaType kind, DWORD tag, int bits = 0);

// The major type of a kind: MEDIATYPE_Video or MEDIATYPE_Audio.
const GUID& MajorTypeOf(AVMediaType kind);

} // namespace stockfilters
