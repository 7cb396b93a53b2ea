// VideoDecoder, "Video Decoder": decodes any video stream libavcodec knows
// (see codec_table.h) into RGB565, RGB24 or RGB32 pictures, offered in that
// order because the device's screen is 16-bit. Pictures are DIBs: bottom-up
// (positive biHeight, the last picture row first in the buffer), rows padded
// to 4 bytes; libswscale converts and flips in one pass by writing the rows
// backwards. A downstream type with a negative biHeight gets top-down rows.
//
// Each output sample is one picture of the connected size (a stream whose
// pictures change size is scaled to it), a sync point, timed by the decoded
// frame's stamp (a frame without one follows the one before by a frame
// duration) and the stream's frame duration. Pictures that end before
// the segment start (the preroll after a seek) are decoded and dropped.
#pragma once

#include "decoder_filter.h"
#include "media_types.h"

namespace stockfilters {

class VideoDecoder final : public DecoderFilter {
public:
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);
    static const framework::FilterSetup kSetup;

    const framework::FilterSetup* SetupData() override { return &kSetup; }

private:
    explicit VideoDecoder(IUnknown* outer);

    HRESULT ProposeOutputType(int index, const AM_MEDIA_TYPE& input, framework::MediaTypeRecord* mt) override;
    HRESULT CheckOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) override;
    ALLOCATOR_PROPERTIES OutputBuffers(const AM_MEDIA_TYPE& output) override;
    HRESULT StreamingStarts() override;
    void StreamingStops() override;
    void Flushed() override;
    HRESULT DeliverFrame(AVFrame& frame) override;

    HRESULT Convert(const AVFrame& frame, BYTE* buffer);

    // Receive lock: the output picture of the run and the converter.
    const RgbFormat* format_ = nullptr;
    BITMAPINFOHEADER picture_{};
    REFERENCE_TIME frameTime_ = 0; // 0: the stream gives none
    bool hasLast_ = false;         // a picture of this run was timed
    REFERENCE_TIME lastStart_ = 0;
    SwsPtr scaler_;
};

} // namespace stockfilters
