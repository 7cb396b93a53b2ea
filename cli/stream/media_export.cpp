// MediaExport: the FFmpeg side of `stream export`.
#include "media_export.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace cli::stream {
namespace {

// Turns the samples of one stream into a media file, either by encoding them or by copying
// compressed data unchanged. Open describes the media type, picks the mode from it, sets up the
// container's single stream and writes the header. Each sample then goes through scaling and the
// encoder, through the resampler, FIFO and encoder, or straight into a packet. Pictures and copied
// packets are timed by the samples' own times, kept going forward, while encoded sound is timed by
// counting samples. Finish must come last, since it flushes what the FIFO and encoder still hold
// and writes the trailer.
constexpr AVRational kStreamTime{1, 10000000};   // the stream file's 100 ns units

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// What a video type says about its pictures.
struct Picture {
    bool ok = false;
    AVPixelFormat format = AV_PIX_FMT_NONE;   // NONE: compressed
    bool swapChroma = false;                  // YV12: V before U
    bool bottomUp = false;
    int width = 0, height = 0;
    REFERENCE_TIME frameTime = 0;
    DWORD compression = 0;
    const BYTE* extra = nullptr;   // bytes after the bitmap header (codec set-up data)
    size_t extraSize = 0;
};

// The result has three cases: ok false means unusable, ok with a pixel format means uncompressed,
// and ok with AV_PIX_FMT_NONE means the subtype is not in the table and is handled as compressed
// data.
Picture DescribePicture(const AM_MEDIA_TYPE& mt)
{
    Picture p;
    const BITMAPINFOHEADER* bmi = nullptr;
    size_t headSize = 0;
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        bmi = &vih->bmiHeader;
        p.frameTime = vih->AvgTimePerFrame;
        headSize = sizeof(VIDEOINFOHEADER);
    } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        bmi = &vih->bmiHeader;
        p.frameTime = vih->AvgTimePerFrame;
        headSize = sizeof(VIDEOINFOHEADER2);
    }
    // Rejects a missing header and sizes of zero or above 16384, which also bounds the size sums
    // in PicturePlanes. The width must be positive; the height may be negative, as its sign gives
    // the row order.
    if (!bmi || bmi->biWidth <= 0 || bmi->biHeight == 0 || bmi->biWidth > 16384 || std::abs(bmi->biHeight) > 16384) return p;
    p.width = bmi->biWidth;
    p.height = std::abs(bmi->biHeight);
    p.compression = bmi->biCompression;
    // This points into the media type's own format block, so it is valid only as long as that
    // block. OpenCopy copies the bytes while Open still has the type.
    p.extra = mt.pbFormat + headSize;
    p.extraSize = mt.cbFormat - headSize;
    struct Known {
        const GUID* subtype;
        AVPixelFormat format;
        bool rgb;
    } static const kKnown[] = {
        {&MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, true}, {&MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, true},
        {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, true},     {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, true},
        {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, false},   {&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, false},
        {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, false},   {&MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, false},
    };
    for (const Known& k : kKnown) {
        if (!IsEqualGUID(mt.subtype, *k.subtype)) continue;
        p.format = k.format;
        // A positive height means bottom-up rows for the RGB formats only; the YUV formats are
        // read top-down whatever the sign.
        p.bottomUp = k.rgb && bmi->biHeight > 0;
        p.swapChroma = IsEqualGUID(mt.subtype, MEDIASUBTYPE_YV12);
    }
    p.ok = true;
    return p;
}

// Plane pointers and strides of one uncompressed picture in data; false when
// data is too short for it.
bool PicturePlanes(const Picture& p, const BYTE* data, size_t size, const uint8_t* planes[4], int strides[4])
{
    // Unused planes must be null with stride 0, because the scaler is handed all four entries.
    std::fill(planes, planes + 4, nullptr);
    std::fill(strides, strides + 4, 0);
    const size_t w = static_cast<size_t>(p.width), h = static_cast<size_t>(p.height);
    if (p.format == AV_PIX_FMT_YUV420P) {
        // Chroma sizes round up for odd pictures: 5x3 has 15 luma bytes and two chroma planes of
        // 3x2, so 27 bytes are needed.
        const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        if (size < w * h + 2 * cw * ch) return false;
        planes[0] = data;
        planes[1] = data + w * h;
        planes[2] = data + w * h + cw * ch;
        // The planes are swapped by pointer only, so YV12 can go to the scaler as ordinary
        // YUV420P.
        if (p.swapChroma) std::swap(planes[1], planes[2]);
        strides[0] = static_cast<int>(w);
        strides[1] = strides[2] = static_cast<int>(cw);
        return true;
    }
    const int bits = av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(p.format));
    // For a 24-bit row 5 pixels wide, 120 bits round up to 128, so the stride is 16 bytes and not
    // 15.
    const size_t stride = (w * static_cast<size_t>(bits) + 31) / 32 * 4;   // rows end on 32 bits
    if (size < stride * h) return false;
    // For bottom-up data the first row shown is the last one stored, so the pointer starts there
    // and the negative stride walks back. With stride 16 and height 3 it starts at byte 32.
    planes[0] = p.bottomUp ? data + stride * (h - 1) : data;
    strides[0] = p.bottomUp ? -static_cast<int>(stride) : static_cast<int>(stride);
    return true;
}

// What a WAVEFORMATEX says about the sound.
struct Sound {
    bool ok = false;
    bool pcm = false;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    bool packed24 = false;   // 24-bit samples, widened to 32 bits before conversion
    int channels = 0, rate = 0, blockAlign = 0, bits = 0;
    WORD tag = 0;
    const BYTE* extra = nullptr;
    size_t extraSize = 0;
};

// PCM and 32-bit float are marked pcm and can be encoded. Any other tag stays ok without pcm,
// which makes Open copy the data.
Sound DescribeSound(const AM_MEDIA_TYPE& mt)
{
    Sound s;
    if (!IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) || mt.cbFormat < sizeof(WAVEFORMATEX)) return s;
    WAVEFORMATEX wf;
    std::memcpy(&wf, mt.pbFormat, sizeof wf);
    if (wf.nChannels == 0 || wf.nChannels > 64 || wf.nSamplesPerSec == 0 || wf.nBlockAlign == 0) return s;
    s.channels = wf.nChannels;
    s.rate = static_cast<int>(wf.nSamplesPerSec);
    s.blockAlign = wf.nBlockAlign;
    s.bits = wf.wBitsPerSample;
    s.tag = wf.wFormatTag;
    s.extra = mt.pbFormat + sizeof wf;
    // The size that the header claims is limited to the bytes really present after it.
    s.extraSize = std::min<size_t>(wf.cbSize, mt.cbFormat - sizeof wf);
    s.ok = true;
    if (wf.wFormatTag == WAVE_FORMAT_PCM) {
        s.pcm = true;
        // 24-bit samples are declared as S32 because WriteSound widens them before the conversion.
        s.format = s.bits == 8 ? AV_SAMPLE_FMT_U8 : s.bits == 16 ? AV_SAMPLE_FMT_S16
                 : s.bits == 24 || s.bits == 32 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_NONE;
        s.packed24 = s.bits == 24;
    } else if (wf.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && s.bits == 32) {
        s.pcm = true;
        s.format = AV_SAMPLE_FMT_FLT;
    }
    // Samples must be tightly packed: 24-bit stereo needs a block of 2 * 24 / 8 = 6 bytes, so one
    // of 8 is refused. An unsupported PCM depth fails here too.
    if (s.pcm && (s.format == AV_SAMPLE_FMT_NONE || s.blockAlign != s.channels * s.bits / 8)) s.ok = false;
    return s;
}

// The .wav encoder for the input's samples.
AVCodecID WavCodec(const Sound& s)
{
    // Float is tested first, since its 32 bits would otherwise select the integer codec below.
    if (s.format == AV_SAMPLE_FMT_FLT) return AV_CODEC_ID_PCM_F32LE;
    switch (s.bits) {
        case 8: return AV_CODEC_ID_PCM_U8;
        case 16: return AV_CODEC_ID_PCM_S16LE;
        case 24: return AV_CODEC_ID_PCM_S24LE;
        default: return AV_CODEC_ID_PCM_S32LE;
    }
}

} // namespace

// Owns every FFmpeg object of the export. A member stays null until its set-up step runs, so the
// destructor also cleans up after an Open that failed halfway.
struct MediaExport::State {
    enum class Mode { Encode, Copy } mode = Mode::Encode;
    bool video = true;
    AVFormatContext* out = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    Picture picture;
    Sound sound;
    bool headerWritten = false;
    // Times, in 100 ns units: the offset that keeps them going forward.
    REFERENCE_TIME offset = 0, lastStart = 0, lastStop = 0;
    bool anyTime = false;
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t audioSamples = 0;
    uint64_t dropped = 0;
    std::vector<uint8_t> widened;
    std::vector<uint8_t> converted;

    ~State()
    {
        // The file is closed before the context that holds its pointer is freed. Formats with
        // AVFMT_NOFILE have no file opened here, so there is none to close.
        if (out && !(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
        avformat_free_context(out);
        avcodec_free_context(&encoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        swr_free(&resampler);
        if (fifo) av_audio_fifo_free(fifo);
    }

    // Always returns false, so a caller can store the message and leave in one statement.
    bool Fail(std::string* why, const std::string& text, int code = 0)
    {
        *why = code ? text + ": " + AvError(code) : text;
        return false;
    }

    // The start of a sample on the export's clock: going forward always.
    REFERENCE_TIME Place(bool timed, REFERENCE_TIME start, REFERENCE_TIME stop, REFERENCE_TIME frameTime)
    {
        REFERENCE_TIME t = anyTime ? lastStop : 0;   // an untimed sample follows the previous one
        REFERENCE_TIME length = frameTime;
        if (timed) {
            t = start + offset;
            if (anyTime && t < lastStart) {
                // A time before the previous start is taken as a restart, and the offset moves it
                // and all later samples on. If the last sample ran from 1000 to 1400 and the next
                // starts at 0, the offset becomes 1400 and the sample lands at 1400; one starting
                // at 400 then lands at 1800.
                offset += lastStop - t;
                t = lastStop;
            }
            // A stop that is not after the start is ignored, and the length stays the frame time.
            if (stop > start) length = stop - start;
        }
        lastStart = t;
        // A length of at least one unit keeps a following untimed sample from getting the same
        // start.
        lastStop = t + std::max<REFERENCE_TIME>(length, 1);
        anyTime = true;
        return t;
    }

    // Two close times can round to the same tick of a coarse time base, so each pts is forced past
    // the last one. At 25 pictures a second, times 0 and 100000 both round to tick 0, and the
    // second becomes 1.
    int64_t NextPts(REFERENCE_TIME t, AVRational tb)
    {
        int64_t pts = av_rescale_q(t, kStreamTime, tb);
        if (lastPts != AV_NOPTS_VALUE && pts <= lastPts) pts = lastPts + 1;
        lastPts = pts;
        return pts;
    }

    // The encoder set up by the caller, opened, and the container's stream for it.
    bool OpenEncoder(const AVCodec* codec, std::string* why)
    {
        // The flag must be set before the encoder is opened, as that is when it decides whether
        // its set-up data goes into extradata for the container's header.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int code = avcodec_open2(encoder, codec, nullptr);
        if (code < 0) return Fail(why, std::string("cannot open the ") + codec->name + " encoder", code);
        stream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(stream->codecpar, encoder);
        // This is only a proposal: writing the header may change the stream's time base, which is
        // why packets are rescaled to it later.
        stream->time_base = encoder->time_base;
        return true;
    }

    bool OpenVideoEncoder(const std::string& name, bool images, std::string* why)
    {
        const AVCodec* codec = images ? avcodec_find_encoder(AV_CODEC_ID_PNG)
                                      : avcodec_find_encoder(out->oformat->video_codec);
        if (!codec) return Fail(why, "no video encoder for " + name);
        encoder = avcodec_alloc_context3(codec);
        encoder->width = picture.width;
        encoder->height = picture.height;
        // Numbered pictures use RGB24. Otherwise the encoder's first listed pixel format is taken,
        // or YUV420P if it lists none, and the scaler converts to it.
        encoder->pix_fmt = images ? AV_PIX_FMT_RGB24 : codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        // A type without a frame time is treated as 400000 units, or 40 ms, which reduces to a
        // rate of 25/1.
        const REFERENCE_TIME frameTime = picture.frameTime > 0 ? picture.frameTime : 400000;
        AVRational rate;
        av_reduce(&rate.num, &rate.den, 10000000, frameTime, 1 << 30);
        encoder->framerate = rate;
        // Codecs with a frame-based clock (MPEG-4 part 2, AVI) count frames;
        // the others keep the stream file's own 100 ns units.
        const bool frameClock = codec->id == AV_CODEC_ID_MPEG4 || std::strcmp(out->oformat->name, "avi") == 0;
        encoder->time_base = frameClock ? av_inv_q(rate) : kStreamTime;
        encoder->thread_count = 0;   // as many as the machine has, as the ffmpeg tool does
        if (!OpenEncoder(codec, why)) return false;
        stream->avg_frame_rate = rate;
        // One frame of the encoder's size is allocated here and reused for every picture.
        frame = av_frame_alloc();
        frame->format = encoder->pix_fmt;
        frame->width = encoder->width;
        frame->height = encoder->height;
        const int code = av_frame_get_buffer(frame, 0);
        return code < 0 ? Fail(why, "no memory for a picture", code) : true;
    }

    bool OpenAudioEncoder(const std::string& name, std::string* why)
    {
        const bool wav = std::strcmp(out->oformat->name, "wav") == 0;
        // The .wav codec follows the input's depth, so the samples keep their precision; other
        // containers use their default audio codec.
        const AVCodec* codec = avcodec_find_encoder(wav ? WavCodec(sound) : out->oformat->audio_codec);
        if (!codec) return Fail(why, "no audio encoder for " + name);
        encoder = avcodec_alloc_context3(codec);
        encoder->sample_rate = sound.rate;
        av_channel_layout_default(&encoder->ch_layout, sound.channels);
        // The input's own sample format when the encoder takes it, else its first.
        encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : sound.format;
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == sound.format) encoder->sample_fmt = *f;
        }
        // The samples travel in 32 bits, so the encoder is told that only 24 of them carry sound.
        if (sound.bits == 24) encoder->bits_per_raw_sample = 24;
        // One tick is one sample per channel, so the running sample count can serve directly as
        // the pts.
        encoder->time_base = AVRational{1, sound.rate};
        if (!OpenEncoder(codec, why)) return false;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, sound.channels);
        // Rate and channel layout are the same on both sides, so only the sample format or its
        // planar arrangement changes. WriteSound relies on this when it makes room for just as
        // many samples as came in.
        int code = swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, sound.rate, &layout,
                                   sound.format, sound.rate, 0, nullptr);
        if (code < 0 || (code = swr_init(resampler)) < 0) return Fail(why, "cannot convert the samples", code);
        // The 4096 is only a starting size, as the FIFO grows when more is written.
        fifo = av_audio_fifo_alloc(encoder->sample_fmt, sound.channels, 4096);
        frame = av_frame_alloc();
        return true;
    }

    // Describes the stream from the media type alone, with no encoder. The codec id is not set
    // here; Open adds it before the header is written.
    bool OpenCopy(std::string* why)
    {
        stream = avformat_new_stream(out, nullptr);
        AVCodecParameters* par = stream->codecpar;
        const BYTE* extra = nullptr;
        size_t extraSize = 0;
        if (video) {
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->width = picture.width;
            par->height = picture.height;
            extra = picture.extra;
            extraSize = picture.extraSize;
        } else {
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->sample_rate = sound.rate;
            av_channel_layout_default(&par->ch_layout, sound.channels);
            par->block_align = sound.blockAlign;
            par->bits_per_coded_sample = sound.bits;
            extra = sound.extra;
            extraSize = sound.extraSize;
        }
        if (extraSize) {
            // FFmpeg's readers may run past the end of extradata, so it needs zeroed padding. The
            // format context owns the block and frees it.
            par->extradata = static_cast<uint8_t*>(av_mallocz(extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!par->extradata) return Fail(why, "no memory for the codec set-up data");
            std::memcpy(par->extradata, extra, extraSize);
            par->extradata_size = static_cast<int>(extraSize);
        }
        stream->time_base = kStreamTime;
        return true;
    }

    bool WriteHeader(const std::string& name, std::string* why)
    {
        int code = 0;
        // Containers such as the numbered pictures open their own files, so no file is created for
        // them here.
        if (!(out->oformat->flags & AVFMT_NOFILE) && (code = avio_open(&out->pb, name.c_str(), AVIO_FLAG_WRITE)) < 0) {
            return Fail(why, "cannot create " + name, code);
        }
        if ((code = avformat_write_header(out, nullptr)) < 0) return Fail(why, "cannot write the header of " + name, code);
        // Finish writes a trailer only when this is set, as a trailer without a header is not
        // allowed.
        headerWritten = true;
        return true;
    }

    // Encoded packets out to the container until the encoder wants more.
    bool Drain(std::string* why)
    {
        for (;;) {
            int code = avcodec_receive_packet(encoder, packet);
            // EAGAIN means the encoder needs another frame first, and EOF that a flush is
            // complete; both are a normal end of this loop.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) return Fail(why, "the encoder failed", code);
            // The encoder's ticks become the container's. The packet passes to the muxer in the
            // write below, which leaves it blank for the next round.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if ((code = av_interleaved_write_frame(out, packet)) < 0) return Fail(why, "cannot write a packet", code);
        }
    }

    // A null frame starts the flush, and Drain then collects all that the encoder still held.
    // Emptying the encoder after every frame leaves it ready to accept the next one.
    bool Encode(AVFrame* f, std::string* why)
    {
        const int code = avcodec_send_frame(encoder, f);
        if (code < 0 && code != AVERROR_EOF) return Fail(why, "the encoder refused a frame", code);
        return Drain(why);
    }

    bool WritePicture(const BYTE* data, size_t size, REFERENCE_TIME t, std::string* why)
    {
        const uint8_t* planes[4];
        int strides[4];
        if (!PicturePlanes(picture, data, size, planes, strides)) {
            // A short picture is counted and skipped without failing the export. Its time has
            // already been placed, so later pictures do not move up.
            ++dropped;
            return true;
        }
        // The cached scaler is kept while the sizes and formats match and is rebuilt when
        // ChangeType has set a different picture. The output side stays at the encoder's size, so
        // a new size is scaled to fit the first one.
        scaler = sws_getCachedContext(scaler, picture.width, picture.height, picture.format, encoder->width,
                                      encoder->height, encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler) return Fail(why, "cannot convert the pictures");
        // The encoder may still refer to the previous picture's buffer, so the frame gets a fresh
        // one if it is shared; otherwise a queued picture would be overwritten.
        int code = av_frame_make_writable(frame);
        if (code < 0) return Fail(why, "no memory for a picture", code);
        sws_scale(scaler, planes, strides, 0, picture.height, frame->data, frame->linesize);
        frame->pts = NextPts(t, encoder->time_base);
        return Encode(frame, why);
    }

    bool WriteSound(const BYTE* data, size_t size, std::string* why)
    {
        // Only whole blocks count: 10 bytes with a block of 4 give 2, and the last 2 bytes are
        // left out.
        const int count = static_cast<int>(size / static_cast<size_t>(sound.blockAlign));
        if (count == 0) return true;
        const uint8_t* in = data;
        if (sound.packed24) {
            // 24-bit samples widened into the top of 32 bits.
            widened.resize(static_cast<size_t>(count) * sound.channels * 4);
            for (size_t i = 0; i < static_cast<size_t>(count) * sound.channels; ++i) {
                const uint8_t* s = data + i * 3;
                // The low byte stays zero and the sign bit lands on bit 31, so negative samples
                // remain negative. Bytes 01 02 03 become 0x03020100.
                const uint32_t v = uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24;
                std::memcpy(&widened[i * 4], &v, 4);
            }
            in = widened.data();
        }
        uint8_t** planes = nullptr;
        int code = av_samples_alloc_array_and_samples(&planes, nullptr, sound.channels, count, encoder->sample_fmt, 0);
        if (code < 0) return Fail(why, "no memory for the samples", code);
        const int got = swr_convert(resampler, planes, count, &in, count);
        if (got > 0) av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got);
        // The sample data is one block behind planes[0] and the pointer array is another, so both
        // are freed, before the error check so that a failed conversion does not leak them.
        av_freep(&planes[0]);
        av_freep(&planes);
        if (got < 0) return Fail(why, "cannot convert the samples", got);
        return SendSound(false, why);
    }

    // Whole frames from the FIFO to the encoder (and the rest at the end).
    bool SendSound(bool last, std::string* why)
    {
        const bool variable = encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        // An encoder with a fixed frame size must get exactly that many samples, while the others
        // get up to 4096. With a size of 1024 and 2500 samples waiting, two frames go out and 452
        // wait for more sound or for the last call.
        const int size = encoder->frame_size > 0 && !variable ? encoder->frame_size : 4096;
        while (av_audio_fifo_size(fifo) >= size || (last && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(fifo));
            // The encoder may keep the previous buffer, so each round drops this reference and
            // allocates anew. Unref also clears the fields, which is why format, rate and layout
            // are set again.
            av_frame_unref(frame);
            frame->nb_samples = n;
            frame->format = encoder->sample_fmt;
            frame->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            int code = av_frame_get_buffer(frame, 0);
            if (code < 0) return Fail(why, "no memory for the samples", code);
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n);
            // The pts counts the samples already sent, so encoded sound runs on without gaps
            // whatever times its samples carried.
            frame->pts = audioSamples;
            audioSamples += n;
            if (!Encode(frame, why)) return false;
        }
        return true;
    }

    bool CopyPacket(const BYTE* data, size_t size, REFERENCE_TIME t, bool sync, std::string* why)
    {
        av_packet_unref(packet);
        int code = av_new_packet(packet, static_cast<int>(size));
        if (code < 0) return Fail(why, "no memory for a packet", code);
        std::memcpy(packet->data, data, size);
        // The pts is worked out in 100 ns units, and the rescale below turns it into the
        // container's ticks together with the duration.
        packet->pts = packet->dts = NextPts(t, kStreamTime);
        // Place has just set both times for this very sample, so it must run before this method.
        packet->duration = lastStop - lastStart;   // the last packet's length too, for the container's duration
        if (sync) packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = stream->index;
        av_packet_rescale_ts(packet, kStreamTime, stream->time_base);
        if ((code = av_interleaved_write_frame(out, packet)) < 0) return Fail(why, "cannot write a packet", code);
        return true;
    }
};

// The packet is needed in both modes, so it is made before the mode is known.
MediaExport::MediaExport() : s_(std::make_unique<State>()) { s_->packet = av_packet_alloc(); }

MediaExport::~MediaExport() = default;

// The order matters: the type is described, the mode chosen, the container made, the stream set
// up, and only then the header written, since it records the stream's parameters. An error on the
// way returns false with why set.
bool MediaExport::Open(const std::string& out, const AM_MEDIA_TYPE& header, std::string* why)
{
    State& s = *s_;
    av_log_set_level(AV_LOG_ERROR);
    // A name with %d in it selects one numbered PNG file per picture.
    const bool images = out.find("%d") != std::string::npos;
    s.video = IsEqualGUID(header.majortype, MEDIATYPE_Video);
    if (!s.video && !IsEqualGUID(header.majortype, MEDIATYPE_Audio)) {
        return s.Fail(why, "only video and audio streams can be exported");
    }
    AVCodecID copyCodec = AV_CODEC_ID_NONE;
    if (s.video) {
        s.picture = DescribePicture(header);
        if (!s.picture.ok) return s.Fail(why, "the video type has no usable picture format");
        if (s.picture.format == AV_PIX_FMT_NONE) {
            // A subtype built from a FourCC carries that code in Data1, and it takes precedence
            // over the code in the format header.
            const DWORD tag = IsFourCCGuid(header.subtype) ? header.subtype.Data1 : s.picture.compression;
            // The lookup takes a list of tag tables that ends in null, hence the array with a null
            // second entry.
            copyCodec = av_codec_get_id(std::array{avformat_get_riff_video_tags(), (const AVCodecTag*)nullptr}.data(), tag);
            if (copyCodec == AV_CODEC_ID_NONE) return s.Fail(why, "FFmpeg knows no codec for this video subtype");
        }
    } else {
        s.sound = DescribeSound(header);
        if (!s.sound.ok) return s.Fail(why, "the audio type has no usable WAVEFORMATEX");
        if (!s.sound.pcm) {
            const DWORD tag = IsFourCCGuid(header.subtype) ? header.subtype.Data1 : s.sound.tag;
            copyCodec = av_codec_get_id(std::array{avformat_get_riff_audio_tags(), (const AVCodecTag*)nullptr}.data(), tag);
            if (copyCodec == AV_CODEC_ID_NONE) return s.Fail(why, "FFmpeg knows no codec for this audio tag");
        }
    }
    // Copied data never passes through the PNG encoder, so it cannot become pictures.
    if (images && (!s.video || copyCodec != AV_CODEC_ID_NONE)) {
        return s.Fail(why, "numbered pictures (%d) need uncompressed video");
    }
    const int code = avformat_alloc_output_context2(&s.out, nullptr, images ? "image2" : nullptr, out.c_str());
    if (code < 0 || !s.out) return s.Fail(why, "no container for the name " + out + " (use .mp4, .mkv, .avi, .wav, .flac or %d)", code);
    if (copyCodec != AV_CODEC_ID_NONE) {
        s.mode = State::Mode::Copy;
        if (!s.OpenCopy(why)) return false;
        s.stream->codecpar->codec_id = copyCodec;
    } else if (s.video ? !s.OpenVideoEncoder(out, images, why) : !s.OpenAudioEncoder(out, why)) {
        return false;
    }
    return s.WriteHeader(out, why);
}

bool MediaExport::ChangeType(const AM_MEDIA_TYPE& mt, std::string* why)
{
    State& s = *s_;
    if (s.mode == State::Mode::Copy) return true;   // copied data is the codec's business
    if (s.video) {
        const Picture p = DescribePicture(mt);
        // The encoder is already running, so a change to compressed pictures cannot switch to
        // copying.
        if (!p.ok || p.format == AV_PIX_FMT_NONE) return s.Fail(why, "a type change to a picture that cannot be converted");
        // Only the input description changes; the next WritePicture adapts the scaler to it.
        s.picture = p;
        return true;
    }
    const Sound sound = DescribeSound(mt);
    // The resampler, FIFO and encoder were built for the first sound type and are not rebuilt, so
    // channels, rate and format must match.
    if (!sound.ok || !sound.pcm || sound.channels != s.sound.channels || sound.rate != s.sound.rate ||
        sound.format != s.sound.format) {
        return s.Fail(why, "a type change to another sound format cannot be exported into one file");
    }
    return true;
}

bool MediaExport::WriteSample(const BYTE* data, size_t size, bool timed, REFERENCE_TIME start, REFERENCE_TIME stop,
                              bool syncPoint, std::string* why)
{
    State& s = *s_;
    const REFERENCE_TIME frameTime = s.picture.frameTime > 0 ? s.picture.frameTime : 400000;
    // Encoded sound leaves before Place, so its start and stop times play no part.
    if (!s.video && s.mode == State::Mode::Encode) return s.WriteSound(data, size, why);
    // The frame time is only the fallback length, used when the sample has no times or its stop is
    // not after its start.
    const REFERENCE_TIME t = s.Place(timed, start, stop, frameTime);
    if (s.mode == State::Mode::Copy) return s.CopyPacket(data, size, t, syncPoint, why);
    return s.WritePicture(data, size, t, why);
}

bool MediaExport::Finish(std::string* why)
{
    State& s = *s_;
    // With no header there is nothing to complete, so an export that was never opened, or is
    // already finished, succeeds.
    if (!s.headerWritten) return true;
    if (s.mode == State::Mode::Encode) {
        // The FIFO's remainder must reach the encoder before the null frame, as a flushed encoder
        // accepts no more input.
        if (!s.video && !s.SendSound(true, why)) return false;
        if (!s.Encode(nullptr, why)) return false;
    }
    // The trailer comes after the last packet, because many containers write their index and
    // duration there.
    const int code = av_write_trailer(s.out);
    s.headerWritten = false;
    return code < 0 ? s.Fail(why, "cannot finish the file", code) : true;
}

uint64_t MediaExport::Dropped() const { return s_->dropped; }

// Gives a short text such as "encode pcm_s16le into wav", or an empty one while no stream exists.
std::string MediaExport::Plan() const
{
    const State& s = *s_;
    if (!s.stream) return {};
    const char* codec = avcodec_get_name(s.stream->codecpar->codec_id);
    return std::string(s.mode == State::Mode::Copy ? "copy " : "encode ") + codec + " into " + s.out->oformat->name;
}

} // namespace cli::stream
