// AudioDecoder, "Audio Decoder": decodes any audio stream libavcodec knows
// (see codec_table.h; PCM of other widths too) into 16-bit PCM with the
// channels and the rate that the source's type announces. libswresample
// converts the sample format and, when the decoded stream differs from the
// announcement (an AAC stream whose SBR doubles the rate), the rate and the
// channel layout as well, so the output always matches its connected type.
//
// Output buffers hold 4096 sample frames, one decoded frame of every common
// codec; a longer frame is split over several samples. At the end of the
// stream the resampler gives up what it still holds. Sample times come from
// the decoded frames' stamps (less what the resampler still holds) and run on
// by the sample count between stamps. Samples that end before the segment
// start (the preroll after a seek) are dropped.
#pragma once

#include "decoder_filter.h"

namespace stockfilters {

class AudioDecoder final : public DecoderFilter {
public:
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);
    static const framework::FilterSetup kSetup;
    static constexpr LONG kBufferFrames = 4096;

    ~AudioDecoder() override;
    const framework::FilterSetup* SetupData() override { return &kSetup; }

private:
    explicit AudioDecoder(IUnknown* outer);

    HRESULT ProposeOutputType(int index, const AM_MEDIA_TYPE& input, framework::MediaTypeRecord* mt) override;
    HRESULT CheckOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) override;
    ALLOCATOR_PROPERTIES OutputBuffers(const AM_MEDIA_TYPE& output) override;
    HRESULT StreamingStarts() override;
    void StreamingStops() override;
    void Flushed() override;
    HRESULT StreamEnding() override;
    HRESULT DeliverFrame(AVFrame& frame) override;

    HRESULT PrepareResampler(const AVFrame& frame);
    // Converts what the resampler gives into one output sample; count is 0
    // when it had nothing more.
    HRESULT DeliverChunk(const uint8_t** input, int inputCount, int& count);
    void ForgetResampler();

    // Receive lock: the output format of the run, the resampler and the
    // input it was made for, the running time.
    WORD channels_ = 0;
    DWORD rate_ = 0;
    SwrPtr resampler_;
    AVChannelLayout inputLayout_{};
    int inputFormat_ = -1;
    int inputRate_ = 0;
    bool hasTime_ = false;
    REFERENCE_TIME nextTime_ = 0;
};

} // namespace stockfilters
