/*
 * Resamples decoded audio frames to interleaved 16-bit PCM and delivers them as media samples.
 * Type negotiation keeps the input's channel count and rate, and StreamingStarts fixes both from
 * the output type before frames arrive. DeliverFrame makes the resampler on demand and feeds it
 * through DeliverChunk, which StreamEnding also uses to drain the remainder. The running time in
 * nextTime_ carries over from chunk to chunk and counts only while hasTime_ is set; stopping,
 * flushing or a change of frame format clears that flag together with the resampler.
 */
#include "audio_decoder.h"

#include "media_types.h"
#include "stock_clsids.h"

#include <algorithm>
#include <framework/com_ref.h>

namespace stockfilters {
namespace {

using framework::ComRef;
using framework::MediaTypeRecord;

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInputTypes},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutputTypes},
};

// Converts a frame count to 100-ns units: 480 frames at 48000 Hz give 100000, or 10 ms. The rate
// must not be zero.
REFERENCE_TIME Duration(int64_t frames, DWORD rate)
{
    return av_rescale(frames, 10'000'000, rate);
}

} // namespace

const framework::FilterSetup AudioDecoder::kSetup = {&CLSID_StockAudioDecoder, u"Audio Decoder", MERIT_NORMAL,
                                                     2, kPins};

framework::ComObjectBase* AudioDecoder::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) AudioDecoder(outer);
    if (!filter) {
        *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    *hr = filter->MakePins();
    // The filter is returned even when MakePins fails, so the caller must look at *hr as well as
    // the pointer.
    return filter;
}

AudioDecoder::AudioDecoder(IUnknown* outer)
    : DecoderFilter(outer, CLSID_StockAudioDecoder, AVMEDIA_TYPE_AUDIO)
{
}

AudioDecoder::~AudioDecoder()
{
    av_channel_layout_uninit(&inputLayout_);
}

HRESULT AudioDecoder::ProposeOutputType(int index, const AM_MEDIA_TYPE& input, MediaTypeRecord* mt)
{
    const WAVEFORMATEX* wfx = ReadWaveFormat(input);
    // One type is offered, at index 0. The end-of-list code is a success code, so a FAILED test
    // does not catch it.
    if (index != 0 || !wfx) return VFW_S_NO_MORE_ITEMS;
    return MakePcmType(wfx->nChannels, wfx->nSamplesPerSec, *mt);
}

HRESULT AudioDecoder::CheckOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output)
{
    const WAVEFORMATEX* in = ReadWaveFormat(input);
    const WAVEFORMATEX* out = ReadWaveFormat(output);
    if (!in || !out || output.majortype != MEDIATYPE_Audio || output.subtype != MEDIASUBTYPE_PCM)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The block size must match the samples exactly: two channels of 16 bits need 4 bytes.
    // DeliverChunk relies on this layout when it computes sizes.
    bool pcm16 = out->wFormatTag == WAVE_FORMAT_PCM && out->wBitsPerSample == 16 &&
                 out->nBlockAlign == out->nChannels * 2;
    bool same = out->nChannels == in->nChannels && out->nSamplesPerSec == in->nSamplesPerSec;
    return pcm16 && same ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

ALLOCATOR_PROPERTIES AudioDecoder::OutputBuffers(const AM_MEDIA_TYPE& output)
{
    const WAVEFORMATEX* wfx = ReadWaveFormat(output);
    // Without a readable format, 4 bytes stand for one stereo 16-bit frame.
    LONG frameBytes = wfx ? wfx->nBlockAlign : 4;
    return {4, kBufferFrames * frameBytes, 1, 0};
}

HRESULT AudioDecoder::StreamingStarts()
{
    const WAVEFORMATEX* wfx = ReadWaveFormat(OutputType());
    // Both values are used as divisors later, the rate in Duration and the channel count in
    // DeliverChunk's capacity, so zero has to be stopped here.
    if (!wfx || wfx->nChannels == 0 || wfx->nSamplesPerSec == 0) return VFW_E_TYPE_NOT_ACCEPTED;
    channels_ = wfx->nChannels;
    rate_ = wfx->nSamplesPerSec;
    ForgetResampler();
    return S_OK;
}

void AudioDecoder::StreamingStops()
{
    ForgetResampler();
}

void AudioDecoder::Flushed()
{
    ForgetResampler();
}

void AudioDecoder::ForgetResampler()
{
    resampler_.reset();
    av_channel_layout_uninit(&inputLayout_);
    inputFormat_ = -1;
    inputRate_ = 0;
    // Times from before a stop or flush must not run on; samples go out untimed until a frame
    // brings a timestamp.
    hasTime_ = false;
}

// (Re)makes the resampler when the decoded frames' layout, format or rate
// differ from the ones it was made for.
HRESULT AudioDecoder::PrepareResampler(const AVFrame& frame)
{
    // A local copy that must be freed on every way out, except the last, where the member takes
    // it. A frame that gives only a channel count gets the default layout for that count, so there
    // is always a definite layout to compare.
    AVChannelLayout layout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
        return E_OUTOFMEMORY;
    if (resampler_ && frame.format == inputFormat_ && frame.sample_rate == inputRate_ &&
        av_channel_layout_compare(&layout, &inputLayout_) == 0) {
        av_channel_layout_uninit(&layout);
        return S_OK;
    }
    // Also frees the old inputLayout_, which is overwritten further down.
    ForgetResampler();
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels_);
    SwrContext* swr = nullptr;
    int error = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, int(rate_), &layout,
                                    AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    // Ownership is taken before the error check, so a resampler that was allocated but fails to
    // initialise is freed too.
    resampler_.reset(swr);
    if (error < 0 || swr_init(swr) < 0) {
        av_channel_layout_uninit(&layout);
        resampler_.reset();
        return VFW_E_UNSUPPORTED_AUDIO;
    }
    inputLayout_ = layout; // takes the copy over
    inputFormat_ = frame.format;
    inputRate_ = frame.sample_rate;
    return S_OK;
}

HRESULT AudioDecoder::DeliverFrame(AVFrame& frame)
{
    HRESULT hr = PrepareResampler(frame);
    if (FAILED(hr)) return hr;
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE) {
        hasTime_ = true;
        // The first samples to come out are those still held in the resampler, so the start moves
        // back by their length: a delay of 480 frames at 48000 Hz means 10 ms earlier. A frame
        // without a timestamp just continues from nextTime_.
        nextTime_ = frame.best_effort_timestamp - Duration(swr_get_delay(resampler_.get(), rate_), rate_);
    }
    auto input = const_cast<const uint8_t**>(frame.extended_data);
    int inputCount = frame.nb_samples;
    for (;;) {
        int count = 0;
        hr = DeliverChunk(input, inputCount, count);
        // A full buffer may mean that more output is waiting, so the loop goes on; a shorter one
        // ends it. Any result other than S_OK, including other success codes, stops it as well.
        if (hr != S_OK || count < kBufferFrames) return hr;
        input = nullptr; // the rest is inside the resampler
        inputCount = 0;
    }
}

HRESULT AudioDecoder::StreamEnding()
{
    // No resampler means that no frame has come since the start or the last flush, so there is
    // nothing to drain.
    if (!resampler_) return S_OK;
    for (;;) {
        int count = 0;
        HRESULT hr = DeliverChunk(nullptr, 0, count);
        if (hr != S_OK || count == 0) return hr;
    }
}

HRESULT AudioDecoder::DeliverChunk(const uint8_t** input, int inputCount, int& count)
{
    count = 0;
    // Asks for the upper bound on output first, so no delivery buffer is requested when nothing
    // can come out. The count stays zero, which ends the loop in either caller.
    if (swr_get_out_samples(resampler_.get(), inputCount) <= 0) return S_OK;
    ComRef<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(sample.Out());
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) return hr;
    LONG blockAlign = LONG(channels_) * 2;
    // Counted in frames, not bytes, and limited by the buffer actually received, which may be
    // smaller than the size asked for.
    int capacity = std::min<int>(kBufferFrames, sample->GetSize() / blockAlign);
    uint8_t* out[1] = {buffer};
    count = swr_convert(resampler_.get(), out, capacity, input, inputCount);
    if (count < 0) return E_FAIL;
    if (count == 0) return S_OK;

    REFERENCE_TIME start = nextTime_, stop = nextTime_ + Duration(count, rate_);
    // Advanced before the preroll check, so a dropped chunk still moves the time on and later
    // chunks keep their place. A chunk that straddles zero is delivered whole, with a negative
    // start.
    nextTime_ = stop;
    if (hasTime_ && stop <= 0) return S_OK; // preroll before the segment start
    sample->SetActualDataLength(count * blockAlign);
    sample->SetTime(hasTime_ ? &start : nullptr, hasTime_ ? &stop : nullptr);
    sample->SetSyncPoint(TRUE);
    return Deliver(sample.get());
}

} // namespace stockfilters
