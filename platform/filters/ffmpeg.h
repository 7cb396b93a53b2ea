// FFmpeg for the stock filters: its C headers, owning pointers for its
// objects, and the conversions between its time stamps and REFERENCE_TIME.
//
// Every FFmpeg object the filters hold is one of the owning pointers below,
// so no error path leaks one. Times inside the filters are REFERENCE_TIME
// (100 ns); kReferenceTimeBase is the FFmpeg time base of that unit, used as
// the packet time base of the decoders.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <platform/types.h>

namespace stockfilters {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct CodecParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

inline constexpr AVRational kReferenceTimeBase = {1, 10'000'000};

inline REFERENCE_TIME ToReferenceTime(int64_t ts, AVRational base)
{
    return av_rescale_q(ts, base, kReferenceTimeBase);
}

inline int64_t FromReferenceTime(REFERENCE_TIME t, AVRational base)
{
    return av_rescale_q(t, kReferenceTimeBase, base);
}

// FFmpeg writes its diagnostics to stderr; the filters report only through
// their results, so its log is silenced once per process.
void QuietFfmpegLog();

} // namespace stockfilters
