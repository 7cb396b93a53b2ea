// CodecSession: one open libavcodec decoder, made from a compressed media
// type alone (through ParametersForMediaType), with the send/receive loop of
// libavcodec behind three calls:
//
//   CodecSession codec;
//   codec.Open(inputType);                         // or Probe at connection
//   codec.Decode(data, size, start, key, onFrame);  // per sample
//   codec.Drain(onFrame);                           // at end of stream
//   codec.Flush();                                  // at a flush or new run
//
// Packet times are REFERENCE_TIME (the codec's packet time base is 100 ns);
// frames carry them back in best_effort_timestamp. A packet the decoder
// rejects as damaged is skipped: one bad packet does not end the stream.
// Not locked: the decoder filter calls it under its receive lock.
#pragma once

#include "ffmpeg.h"

#include <functional>
#include <platform/dshow.h>

namespace stockfilters {

class CodecSession {
public:
    // Called for every decoded frame; anything but S_OK (a failure, or S_FALSE
    // from a downstream pin that takes no more) stops decoding and is returned.
    using FrameSink = std::function<HRESULT(AVFrame& frame)>;

    // Whether mt can be decoded: the codec is known, a decoder exists and
    // opens with these parameters. S_OK or VFW_E_TYPE_NOT_ACCEPTED.
    static HRESULT Probe(const AM_MEDIA_TYPE& mt);

    HRESULT Open(const AM_MEDIA_TYPE& mt);
    void Close();
    bool IsOpen() const { return context_ != nullptr; }
    const AVCodecContext* Context() const { return context_.get(); }

    // hasTime false: the packet has no time stamp.
    HRESULT Decode(const BYTE* data, LONG size, bool hasTime, REFERENCE_TIME start, bool keyFrame,
                   const FrameSink& sink);
    // Hands out every frame still inside the decoder, then makes it ready for
    // new packets.
    HRESULT Drain(const FrameSink& sink);
    // Forgets every packet and frame inside the decoder.
    void Flush();

private:
    static HRESULT OpenContext(const AM_MEDIA_TYPE& mt, int threads, CodecContextPtr& out);
    HRESULT ReceiveAll(const FrameSink& sink);

    CodecContextPtr context_;
    PacketPtr packet_;
    FramePtr frame_;
};

} // namespace stockfilters
