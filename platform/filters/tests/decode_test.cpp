// Splitter → decoders → test sinks, streaming on the filters' own threads:
// every file type decodes to its end, pictures are bottom-up DIBs equal to
// FFmpeg's own decoding, seeking restarts the streams at the new time, and
// Stop ends every wait of a stalled pipeline.
#include "media_types.h"
#include "stock_fixture.h"
#include "test_sink.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>

namespace stockfilters::testing {
namespace {

// Each test builds a Pipeline from a media file, runs it and judges the result by what the sinks
// recorded. Build connects one decoder and one TestSink behind every pin of the splitter, so data
// flows from file to splitter to decoder to sink. The tests block on the sinks' Wait calls before
// they read samples or segments, because the filters stream on other threads. Setting holdSamples
// on a sink stalls its path, which lets a test seek or stop in mid-stream. Options on a sink have
// to be set before the step they influence: accept before connecting, holdSamples and keepData
// before running.
constexpr int kWait = 10000; // ms: generous for sanitizer builds
// REFERENCE_TIME counts units of 100 ns, so ten million of them make one second.
constexpr REFERENCE_TIME kSecond = 10'000'000;

struct Branch {
    bool video;
    ComRef<IBaseFilter> decoder;
    ComRef<IBaseFilter> sinkFilter;
    // A plain pointer that Make fills in beside sinkFilter. The reference is held by sinkFilter,
    // so use this only while the branch exists.
    TestSink* sink;
};

// One splitter with a decoder and a sink behind each of its pins, driven as
// a graph manager drives filters: downstream first.
struct Pipeline {
    ComRef<IBaseFilter> splitter;
    std::vector<Branch> branches;

    // With two branches the order is sink, sink, decoder, decoder, splitter. A filter is thus
    // ready before the one that feeds it starts, and on the way down a receiver stops before the
    // filter that may be waiting on it. The pointers are borrowed from the pipeline's references.
    std::vector<IBaseFilter*> Order() const
    {
        std::vector<IBaseFilter*> order;
        for (const Branch& b : branches)
            order.push_back(b.sinkFilter.get());
        for (const Branch& b : branches)
            order.push_back(b.decoder.get());
        order.push_back(splitter.get());
        return order;
    }
    // Every filter is paused before the first one runs, so that the whole chain can take data when
    // the clock time starts at 0. Only S_OK passes: an S_FALSE for a state change still under way
    // counts as a failure.
    void Run() const
    {
        for (IBaseFilter* f : Order())
            ASSERT_EQ(f->Pause(), S_OK);
        for (IBaseFilter* f : Order())
            ASSERT_EQ(f->Run(0), S_OK);
    }
    // EXPECT rather than ASSERT, so one filter's failure does not leave the ones after it running.
    void Stop() const
    {
        for (IBaseFilter* f : Order())
            EXPECT_EQ(f->Stop(), S_OK);
    }
    // Gives the first branch of that kind, or null when the file has none. The pointer goes into
    // the vector, so take it after Build has added the last branch.
    Branch* Find(bool video)
    {
        for (Branch& b : branches)
            if (b.video == video) return &b;
        return nullptr;
    }
    // Runs after failed assertions too, hence the second Stop, whose result is ignored because the
    // test has often stopped the filters already. Stopping comes first because pins cannot be
    // disconnected while streaming. Both ends of each connection are then disconnected, since
    // connected pins hold references to each other and would keep the filters alive.
    ~Pipeline()
    {
        for (IBaseFilter* f : Order())
            f->Stop();
        for (Branch& b : branches)
            for (IBaseFilter* f : {b.decoder.get(), b.sinkFilter.get()})
                for (auto& pin : PinsOf(f))
                    pin->Disconnect();
        for (auto& pin : PinsOf(splitter.get()))
            pin->Disconnect();
    }
};

// Looks at the first offered type only, and gives GUID_NULL when the pin offers none. Build treats
// anything but video as audio. The GUID is copied out before the type is freed.
GUID MajorOf(IPin* pin)
{
    ComRef<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(pin->EnumMediaTypes(types.Out())) || types->Next(1, &mt, nullptr) != S_OK) return GUID_NULL;
    GUID major = mt->majortype;
    framework::FreeAllocatedType(mt);
    return major;
}

// The returned pointer is borrowed from keep, which the caller must hold for as long as it uses
// the pin. An index past the last pin gives null.
IPin* PinAt(IBaseFilter* filter, size_t index, std::vector<ComRef<IPin>>& keep)
{
    keep = PinsOf(filter);
    return index < keep.size() ? keep[index].get() : nullptr;
}

class DecodeTest : public StockFilterTest {
protected:
    // videoAccepts picks the picture format the video sink takes (default:
    // the first the decoder offers).
    // file: a sample's name, or a path with a folder.
    void Build(Pipeline& p, const std::string& file,
               std::function<bool(const AM_MEDIA_TYPE&)> videoAccepts = {})
    {
        p.splitter = LoadSplitter(file);
        ASSERT_TRUE(p.splitter);
        for (auto& out : PinsOf(p.splitter.get())) {
            Branch b;
            b.video = MajorOf(out.get()) == MEDIATYPE_Video;
            b.decoder = Create(b.video ? CLSID_StockVideoDecoder : CLSID_StockAudioDecoder);
            ASSERT_TRUE(b.decoder);
            b.sinkFilter = TestSink::Make(&b.sink);
            // Set before the sink is connected, because the picture format is settled during that
            // connection. An empty function leaves the choice to the first type offered.
            if (b.video) b.sink->accept = videoAccepts;
            std::vector<ComRef<IPin>> pins;
            // PinAt also fills pins with the decoder's pins: 0 is the input and 1, used below, the
            // output. The input must be connected first, since the output offers no types until
            // then.
            ASSERT_EQ(out->Connect(PinAt(b.decoder.get(), 0, pins), nullptr), S_OK) << file;
            ASSERT_EQ(pins[1]->Connect(b.sink->Pin(), nullptr), S_OK) << file;
            p.branches.push_back(std::move(b));
        }
    }
};

LONGLONG TotalBytes(const std::vector<SeenSample>& samples)
{
    LONGLONG total = 0;
    for (const SeenSample& s : samples)
        total += s.props.lActual;
    return total;
}

TEST_F(DecodeTest, EveryFileTypeDecodesToItsEnd)
{
    for (const char* file : {"clip.mp4", "clip.avi", "clip.wmv", "clip.3gp", "clip.mpg", "clip.m4v",
                             "clip.mp3", "clip.wav", "clip.wma"}) {
        SCOPED_TRACE(file);
        Pipeline p;
        Build(p, file);
        p.Run();
        for (Branch& b : p.branches) {
            ASSERT_TRUE(b.sink->WaitForEndOfStream(kWait));
            std::vector<SeenSample> samples = b.sink->Samples();
            ASSERT_FALSE(samples.empty());
            // The first sample of a run has nothing before it, so it must be marked as a
            // discontinuity.
            EXPECT_TRUE(samples[0].props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY);
            ASSERT_FALSE(b.sink->Segments().empty());
            EXPECT_EQ(b.sink->Segments()[0].start, 0);
            const AM_MEDIA_TYPE& mt = b.sink->ConnectedType();
            if (b.video) {
                // The first type offered: RGB565, the screen's format.
                EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB565);
                // The clip lasts two seconds at 25 pictures a second. Two either way allows for
                // differences between the containers and codecs.
                EXPECT_NEAR(double(samples.size()), 50, 2);
                // 176 pixels of 2 bytes make rows of 352 bytes, a multiple of four that needs no
                // padding; 144 rows give 50688 bytes.
                for (const SeenSample& s : samples)
                    EXPECT_EQ(s.props.lActual, 176 * 2 * 144);
            } else {
                const WAVEFORMATEX* wfx = ReadWaveFormat(mt);
                ASSERT_TRUE(wfx);
                EXPECT_EQ(wfx->wBitsPerSample, 16);
                // Bytes divided by the block size give sample frames, and these divided by the
                // rate give seconds. For 16-bit stereo at 44100 Hz, 352800 / 4 / 44100 = 2.0.
                double seconds = double(TotalBytes(samples)) / wfx->nBlockAlign / wfx->nSamplesPerSec;
                EXPECT_NEAR(seconds, 2.0, 0.1);
            }
            // Starts a second below zero so that a first sample at 0 passes. After that the start
            // times must rise strictly: two equal stamps fail.
            REFERENCE_TIME last = -kSecond;
            for (const SeenSample& s : samples) {
                ASSERT_TRUE(s.props.dwSampleFlags & AM_SAMPLE_TIMEVALID);
                EXPECT_GT(s.props.tStart, last);
                last = s.props.tStart;
            }
        }
        p.Stop();
    }
}

TEST_F(DecodeTest, DecoderOffersBottomUpRgbInTheScreensOrder)
{
    Pipeline p;
    Build(p, "clip.mp4");
    std::vector<ComRef<IPin>> pins = PinsOf(p.Find(true)->decoder.get());
    ComRef<IEnumMediaTypes> types;
    ASSERT_EQ(pins[1]->EnumMediaTypes(types.Out()), S_OK);
    const GUID* expected[] = {&MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32};
    const WORD bits[] = {16, 24, 32};
    AM_MEDIA_TYPE* mt = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
        EXPECT_EQ(mt->subtype, *expected[i]);
        BITMAPINFOHEADER picture;
        const RgbFormat* format = nullptr;
        ASSERT_EQ(ReadRgbType(*mt, format, picture), S_OK);
        EXPECT_EQ(picture.biHeight, 144); // positive: bottom-up
        EXPECT_EQ(picture.biBitCount, bits[i]);
        // For 24 bits a row is 176 * 3 = 528 bytes, so the picture takes 528 * 144 = 76032.
        EXPECT_EQ(picture.biSizeImage, DWORD(DibStride(176, bits[i]) * 144));
        // At 16 bits BI_RGB would mean 5-5-5, so 5-6-5 has to be declared through colour masks.
        EXPECT_EQ(picture.biCompression, DWORD(i == 0 ? BI_BITFIELDS : BI_RGB));
        EXPECT_EQ(mt->lSampleSize, picture.biSizeImage);
        framework::FreeAllocatedType(mt);
    }
    // The end right after the third type shows that nothing else is offered.
    EXPECT_EQ(types->Next(1, &mt, nullptr), S_FALSE);
}

// The first picture in B, G, R bytes, top row first, expanded from any of the
// three formats, for comparison with FFmpeg's own decoding of it.
std::vector<BYTE> TopDownBgr(const std::vector<BYTE>& dib, WORD bits, int width, int height)
{
    std::vector<BYTE> out;
    // Rows are stepped by the stride, not by the pixel bytes, because DIB rows are padded to a
    // multiple of four.
    LONG stride = DibStride(width, bits);
    for (int y = 0; y < height; ++y) {
        // The last stored row is the top one: y = 0 reads row 143 of a picture 144 high.
        const BYTE* row = dib.data() + size_t(height - 1 - y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            if (bits == 16) {
                // The pixel is stored low byte first, with blue in the low 5 bits, green in the
                // next 6 and red in the top 5. Shifting back leaves the low bits zero, so white
                // (0xFFFF) becomes 248, 252, 248.
                unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
                out.push_back(BYTE((v & 0x1F) << 3));
                out.push_back(BYTE(((v >> 5) & 0x3F) << 2));
                out.push_back(BYTE((v >> 11) << 3));
            } else {
                // Both formats begin with B, G, R; the fourth byte of a 32-bit pixel is skipped.
                const BYTE* p = row + x * (bits / 8);
                out.insert(out.end(), p, p + 3);
            }
        }
    }
    return out;
}

// Averages absolute differences, so errors of opposite sign cannot cancel. The first vector must
// not be empty and the second must be at least as long.
double MeanDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

TEST_F(DecodeTest, PicturesEqualFfmpegsOwnDecodingInEveryFormat)
{
    std::ifstream in(MediaFolder() + "/clip-frame0.bgr", std::ios::binary);
    std::vector<BYTE> reference((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(reference.size(), 176u * 144u * 3u);
    for (const GUID* subtype : {&MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32}) {
        const RgbFormat* format = RgbFormatFor(*subtype);
        SCOPED_TRACE(format->bits);
        Pipeline p;
        // Refusing the other subtypes makes the connection settle on the one under test, whatever
        // its place in the decoder's list.
        Build(p, "clip.mp4", [subtype](const AM_MEDIA_TYPE& mt) { return mt.subtype == *subtype; });
        Branch* video = p.Find(true);
        video->sink->keepData = true;
        p.Run();
        ASSERT_TRUE(video->sink->WaitForSamples(1, kWait));
        p.Stop();
        std::vector<BYTE> picture = TopDownBgr(video->sink->Samples()[0].data, format->bits, 176, 144);
        // 565 keeps 5 or 6 bits of each colour and is dithered.
        double tolerance = format->bits == 16 ? 6.0 : 1.5;
        EXPECT_LT(MeanDifference(picture, reference), tolerance);
        // Upside down it is plainly wrong: the check sees the row order.
        std::vector<BYTE> flipped;
        for (int y = 143; y >= 0; --y)
            flipped.insert(flipped.end(), picture.begin() + y * 176 * 3, picture.begin() + (y + 1) * 176 * 3);
        // The limit is 18 for RGB565 and 4.5 for the other two formats.
        EXPECT_GT(MeanDifference(flipped, reference), 3 * tolerance);
    }
}

IMediaSeeking* SeekingOf(IBaseFilter* decoder, ComRef<IMediaSeeking>& keep)
{
    std::vector<ComRef<IPin>> pins = PinsOf(decoder);
    EXPECT_EQ(pins[1]->QueryInterface(IID_IMediaSeeking, keep.OutVoid()), S_OK);
    return keep.get();
}

TEST_F(DecodeTest, SeekingRestartsEveryStreamAtTheNewTime)
{
    Pipeline p;
    Build(p, "clip.mp4");
    Branch* video = p.Find(true);
    Branch* audio = p.Find(false);
    video->sink->holdSamples = true; // stalls the video path: the seek comes mid-stream
    p.Run();
    ASSERT_TRUE(video->sink->WaitForSamples(2, kWait));

    // Through the decoder's seeking pass-through, as a renderer's request goes.
    ComRef<IMediaSeeking> seeking;
    // Only the start moves; NoPositioning leaves the stop position as it was.
    LONGLONG target = kSecond;
    ASSERT_EQ(SeekingOf(video->decoder.get(), seeking)
                  ->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    // Nothing has been released yet, so a new sample can arrive only if the seek's flush got
    // through the stalled path.
    ASSERT_TRUE(video->sink->WaitForSamplesAfterFlush(1, kWait));
    // Cleared before the release, so that samples arriving afterwards are not held in their turn.
    video->sink->holdSamples = false;
    video->sink->ReleaseHeld();

    for (Branch* b : {video, audio}) {
        ASSERT_TRUE(b->sink->WaitForEndOfStreamAfterFlush(kWait));
        std::vector<SeenSegment> segments = b->sink->Segments();
        // One segment from the first start and at least one from the seek; the last is the one
        // that counts.
        ASSERT_GE(segments.size(), 2u);
        EXPECT_EQ(segments.back().start, kSecond);
        std::vector<SeenSample> after = b->sink->SamplesAfterFlush();
        ASSERT_FALSE(after.empty());
        EXPECT_TRUE(after[0].props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY);
        // Relative to the new segment: the decoders drop what ends before it.
        EXPECT_GT(after[0].props.tStop, 0);
        EXPECT_LT(after[0].props.tStart, kSecond / 10);
    }
    // One second of the two remains, which is 25 pictures.
    EXPECT_NEAR(double(video->sink->SamplesAfterFlush().size()), 25, 2);
    LONGLONG position = 0;
    EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    EXPECT_GE(position, kSecond);
    p.Stop();
}

// Runs f on another thread; false when it has not returned in time.
bool ReturnsWithin(int milliseconds, std::function<void()> f)
{
    // The explicit policy makes f start on its own thread at once. A deferred call would not run
    // during wait_for, which would then never report ready.
    auto done = std::async(std::launch::async, std::move(f));
    return done.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready;
}

TEST_F(DecodeTest, StopEndsTheWaitsOfAStalledPipelineAndPlayingAgainStartsOver)
{
    Pipeline p;
    Build(p, "clip.mp4");
    Branch* video = p.Find(true);
    video->sink->holdSamples = true; // the decoder's buffers run out and it waits for one
    p.Run();
    ASSERT_TRUE(video->sink->WaitForSamples(2, kWait));
    // No end within 200 ms confirms that the pipeline is stalled before Stop is tried.
    ASSERT_FALSE(video->sink->WaitForEndOfStream(200));
    ASSERT_TRUE(ReturnsWithin(kWait, [&] { p.Stop(); })) << "Stop waited for a held buffer";

    video->sink->holdSamples = false;
    video->sink->ReleaseHeld();
    // Clears the first run's records, or the waits and counts below could be met by its samples.
    for (Branch& b : p.branches)
        b.sink->ClearSeen();
    p.Run();
    for (Branch& b : p.branches) {
        ASSERT_TRUE(b.sink->WaitForEndOfStream(kWait));
        std::vector<SeenSample> samples = b.sink->Samples();
        ASSERT_FALSE(samples.empty());
        EXPECT_TRUE(samples[0].props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY);
        EXPECT_LT(samples[0].props.tStart, kSecond / 10);
    }
    EXPECT_NEAR(double(video->sink->Samples().size()), 50, 2);
    p.Stop();
}

TEST_F(DecodeTest, SeekingWhileStoppedStartsTheNextRunThere)
{
    Pipeline p;
    Build(p, "clip.mp4");
    Branch* video = p.Find(true);
    p.Run();
    ASSERT_TRUE(video->sink->WaitForEndOfStream(kWait));
    p.Stop();

    ComRef<IMediaSeeking> seeking;
    LONGLONG target = kSecond / 2, position = 0;
    ASSERT_EQ(SeekingOf(video->decoder.get(), seeking)
                  ->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    EXPECT_EQ(position, kSecond / 2); // not where the last run ended

    video->sink->ClearSeen();
    p.Run();
    ASSERT_TRUE(video->sink->WaitForEndOfStream(kWait));
    ASSERT_FALSE(video->sink->Segments().empty());
    EXPECT_EQ(video->sink->Segments()[0].start, kSecond / 2);
    // From 0.5 s to the end are 1.5 s, or 37.5 pictures at 25 a second.
    EXPECT_NEAR(double(video->sink->Samples().size()), 38, 2);
    p.Stop();
}

TEST_F(DecodeTest, ATruncatedFilePlaysWhatItHasAndEnds)
{
    std::ifstream in(MediaFolder() + "/clip.avi", std::ios::binary);
    std::string avi((std::istreambuf_iterator<char>(in)), {});
    std::string path = Folder() + "/half.avi";
    // The temporary stream is closed at the end of this statement, so the half file is fully
    // written before Build opens it.
    std::ofstream(path, std::ios::binary) << avi.substr(0, avi.size() / 2);
    Pipeline p;
    Build(p, path);
    ASSERT_EQ(p.branches.size(), 2u);
    p.Run();
    for (Branch& b : p.branches)
        ASSERT_TRUE(b.sink->WaitForEndOfStream(kWait));
    size_t pictures = p.Find(true)->sink->Samples().size();
    // Half of the 50 pictures would be about 25. The wide bounds allow for how the data is spread
    // through the file, yet still rule out an empty or a complete run.
    EXPECT_GT(pictures, 10u);
    EXPECT_LT(pictures, 40u);
    p.Stop();
}

} // namespace
} // namespace stockfilters::testing
