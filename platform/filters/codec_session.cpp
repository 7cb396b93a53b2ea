#include "codec_session.h"

#include "media_types.h"

namespace stockfilters {
namespace {

// 0: as many decoding threads as the machine has. FFmpeg's workers hand
// frames over through atomics of its own, which ThreadSanitizer cannot see
// (FFmpeg is not instrumented); such a build decodes on the calling thread,
// so that its reports are about our code.
#if defined(__SANITIZE_THREAD__)
constexpr int kDecodeThreads = 1;
#else
constexpr int kDecodeThreads = 0;
#endif

} // namespace

HRESULT CodecSession::OpenContext(const AM_MEDIA_TYPE& mt, int threads, CodecContextPtr& out)
{
    QuietFfmpegLog();
    CodecParametersPtr par(avcodec_parameters_alloc());
    if (!par) return E_OUTOFMEMORY;
    HRESULT hr = ParametersForMediaType(mt, *par);
    if (FAILED(hr)) return hr;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return VFW_E_TYPE_NOT_ACCEPTED;
    CodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context) return E_OUTOFMEMORY;
    if (avcodec_parameters_to_context(context.get(), par.get()) < 0) return E_OUTOFMEMORY;
    context->pkt_timebase = kReferenceTimeBase;
    context->thread_count = threads;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) return VFW_E_TYPE_NOT_ACCEPTED;
    out = std::move(context);
    return S_OK;
}

HRESULT CodecSession::Probe(const AM_MEDIA_TYPE& mt)
{
    CodecContextPtr context;
    HRESULT hr = OpenContext(mt, 1, context);
    return hr == E_OUTOFMEMORY ? hr : (SUCCEEDED(hr) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED);
}

HRESULT CodecSession::Open(const AM_MEDIA_TYPE& mt)
{
    Close();
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) return E_OUTOFMEMORY;
    return OpenContext(mt, kDecodeThreads, context_);
}

void CodecSession::Close()
{
    context_.reset();
    packet_.reset();
    frame_.reset();
}

HRESULT CodecSession::Decode(const BYTE* data, LONG size, bool hasTime, REFERENCE_TIME start, bool keyFrame,
                             const FrameSink& sink)
{
    if (!context_) return VFW_E_WRONG_STATE;
    if (size <= 0) return S_OK;
    // Not reference counted: libavcodec copies the bytes into a padded buffer
    // of its own, so the sample can go back to its allocator at once.
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = size;
    packet_->pts = hasTime ? start : AV_NOPTS_VALUE;
    packet_->dts = AV_NOPTS_VALUE;
    packet_->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    for (;;) {
        int error = avcodec_send_packet(context_.get(), packet_.get());
        if (error == AVERROR(EAGAIN)) { // frames first
            HRESULT hr = ReceiveAll(sink);
            if (hr != S_OK) return hr;
            continue;
        }
        if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        break; // taken, or a damaged packet that is skipped
    }
    return ReceiveAll(sink);
}

HRESULT CodecSession::Drain(const FrameSink& sink)
{
    if (!context_) return S_OK;
    avcodec_send_packet(context_.get(), nullptr);
    HRESULT hr = ReceiveAll(sink);
    avcodec_flush_buffers(context_.get()); // after the drain it takes new packets again
    return hr;
}

void CodecSession::Flush()
{
    if (context_) avcodec_flush_buffers(context_.get());
}

HRESULT CodecSession::ReceiveAll(const FrameSink& sink)
{
    for (;;) {
        int error = avcodec_receive_frame(context_.get(), frame_.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return S_OK;
        if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        if (error < 0) return S_OK; // a damaged frame: wait for the next packet
        HRESULT hr = sink(*frame_);
        av_frame_unref(frame_.get());
        if (hr != S_OK) return hr;
    }
}

} // namespace stockfilters
