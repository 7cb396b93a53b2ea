// The Media Splitter without streaming: what Load makes of each file type of
// the open dialog (pins, media types, format blocks, duration), how it fails
// on files it cannot use, and the arithmetic of SetPositions.
#include "splitter_position.h"
#include "stock_fixture.h"

#include <cstring>
#include <framework/media_type_record.h>
#include <fstream>

namespace stockfilters::testing {
namespace {

// CheckPinType decides by major how a and b are read: for video they are compared with biWidth and
// biHeight, otherwise with nChannels and nSamplesPerSec.
struct ExpectedPin {
    const char16_t* name;
    GUID major, subtype;
    DWORD tag; // biCompression or wFormatTag
    int a, b;  // width, height / channels, rate
};

// The pins stand in the order in which the filter enumerates them, because the test compares them
// index by index.
struct FileCase {
    const char* file;
    std::vector<ExpectedPin> pins;
};

// The parameter is an array of five because a four-letter literal carries a terminator, so a
// literal of another length does not compile. The first letter lands in the lowest byte: "AVC1"
// becomes 0x31435641.
constexpr DWORD FourCC(const char (&s)[5])
{
    return MAKEFOURCC(s[0], s[1], s[2], s[3]);
}

// Subtype and tag are separate columns because they need not agree. The sound of clip.mp4 has
// 0x00FF in both, while that of clip.mpg pairs MEDIASUBTYPE_MPEG1Payload with tag 0x0050.
const FileCase kFiles[] = {
    {"clip.mp4",
     {{u"Video", MEDIATYPE_Video, FourCCGuid(FourCC("AVC1")), FourCC("AVC1"), 176, 144},
      {u"Audio", MEDIATYPE_Audio, FourCCGuid(0x00FF), 0x00FF, 2, 44100}}},
    {"clip.avi",
     {{u"Video", MEDIATYPE_Video, FourCCGuid(FourCC("MP4V")), FourCC("MP4V"), 176, 144},
      {u"Audio", MEDIATYPE_Audio, FourCCGuid(0x0055), 0x0055, 1, 44100}}},
    {"clip.wmv",
     {{u"Video", MEDIATYPE_Video, FourCCGuid(FourCC("WMV2")), FourCC("WMV2"), 176, 144},
      {u"Audio", MEDIATYPE_Audio, FourCCGuid(0x0161), 0x0161, 1, 44100}}},
    {"clip.3gp",
     {{u"Video", MEDIATYPE_Video, FourCCGuid(FourCC("H263")), FourCC("H263"), 176, 144},
      {u"Audio", MEDIATYPE_Audio, FourCCGuid(0x00FF), 0x00FF, 1, 22050}}},
    {"clip.mpg",
     {{u"Video", MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, FourCC("MPG1"), 176, 144},
      {u"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Payload, 0x0050, 1, 44100}}},
    {"clip.m4v", {{u"Video", MEDIATYPE_Video, FourCCGuid(FourCC("MP4V")), FourCC("MP4V"), 176, 144}}},
    {"clip.mp3", {{u"Audio", MEDIATYPE_Audio, FourCCGuid(0x0055), 0x0055, 1, 44100}}},
    {"clip.wav", {{u"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 2, 44100}}},
    {"clip.wma", {{u"Audio", MEDIATYPE_Audio, FourCCGuid(0x0161), 0x0161, 1, 44100}}},
};

// The one type a splitter pin offers, checked against what was expected.
void CheckPinType(IPin* pin, const ExpectedPin& want, const char* file)
{
    // Adds the file name to each failure below. A failed ASSERT leaves only this function, so the
    // caller goes on with the next pin.
    SCOPED_TRACE(file);
    ComRef<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(types.Out()), S_OK);
    AM_MEDIA_TYPE* mt[2] = {};
    ULONG fetched = 0;
    // Asking for two types when one is expected makes Next prove that there is no second: it must
    // answer S_FALSE with a count of 1.
    ASSERT_EQ(types->Next(2, mt, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(mt[0]->majortype, want.major);
    EXPECT_EQ(mt[0]->subtype, want.subtype);
    // A pin has to accept the very type it offers, or a downstream pin that picks it from the
    // enumeration could not connect.
    EXPECT_EQ(pin->QueryAccept(mt[0]), S_OK);
    if (want.major == MEDIATYPE_Video) {
        EXPECT_EQ(mt[0]->formattype, FORMAT_VideoInfo);
        // The size is asserted before the copy, since memcpy would read past the end of a shorter
        // block. The copy also avoids relying on the alignment of the format bytes.
        ASSERT_GE(mt[0]->cbFormat, sizeof(VIDEOINFOHEADER));
        VIDEOINFOHEADER vih;
        std::memcpy(&vih, mt[0]->pbFormat, sizeof vih);
        EXPECT_EQ(vih.bmiHeader.biCompression, want.tag);
        EXPECT_EQ(vih.bmiHeader.biWidth, want.a);
        EXPECT_EQ(vih.bmiHeader.biHeight, want.b);
        // Times count units of 100 ns, so 10,000,000 / 25 gives 400,000.
        EXPECT_EQ(vih.AvgTimePerFrame, 400000); // 25 frames a second
    } else {
        EXPECT_EQ(mt[0]->formattype, FORMAT_WaveFormatEx);
        ASSERT_GE(mt[0]->cbFormat, sizeof(WAVEFORMATEX));
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, mt[0]->pbFormat, sizeof wfx);
        EXPECT_EQ(wfx.wFormatTag, want.tag);
        EXPECT_EQ(wfx.nChannels, want.a);
        EXPECT_EQ(int(wfx.nSamplesPerSec), want.b);
        // Codec data follows the structure and cbSize counts only those extra bytes. With 12 of
        // them the block must be 18 + 12 = 30 bytes long.
        EXPECT_EQ(mt[0]->cbFormat, sizeof(WAVEFORMATEX) + wfx.cbSize);
    }
    // The caller owns a type it got from Next. Left unfreed, it would show up in the task memory
    // count that TearDown compares.
    framework::FreeAllocatedType(mt[0]);
}

// Files made here go into the fixture's own folder and disappear with it in TearDown. Paths are
// widened byte by byte, so file names must be ASCII.
class SplitterTest : public StockFilterTest {
protected:
    // Only builds the path and creates nothing, which is how the missing file and missing folder
    // cases get theirs.
    std::u16string PathIn(const std::string& name)
    {
        std::string path = Folder() + "/" + name;
        return std::u16string(path.begin(), path.end());
    }
    // A file in the test's folder with the given bytes.
    std::u16string WriteFile(const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is handed out.
        std::ofstream(Folder() + "/" + name, std::ios::binary) << bytes;
        return PathIn(name);
    }
    static std::string ReadMedia(const std::string& name)
    {
        std::ifstream in(MediaFolder() + "/" + name, std::ios::binary);
        // A file that cannot be opened gives an empty string here, so callers check the size
        // before they use the bytes.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    HRESULT Load(IBaseFilter* splitter, const std::u16string& path)
    {
        ComRef<IFileSourceFilter> source;
        EXPECT_EQ(splitter->QueryInterface(IID_IFileSourceFilter, source.OutVoid()), S_OK);
        return source->Load(path.c_str(), nullptr);
    }
};

TEST_F(SplitterTest, EachFileTypeGivesOnePinPerStreamWithItsType)
{
    for (const FileCase& file : kFiles) {
        ComRef<IBaseFilter> splitter = LoadSplitter(file.file);
        ASSERT_TRUE(splitter) << file.file;
        std::vector<ComRef<IPin>> pins = PinsOf(splitter.get());
        // This must stop the test on a mismatch, because the loop below indexes file.pins with the
        // filter's own pin count.
        ASSERT_EQ(pins.size(), file.pins.size()) << file.file;
        for (size_t i = 0; i < pins.size(); ++i) {
            EXPECT_EQ(PinName(pins[i].get()), file.pins[i].name) << file.file;
            PIN_DIRECTION direction;
            pins[i]->QueryDirection(&direction);
            EXPECT_EQ(direction, PINDIR_OUTPUT);
            CheckPinType(pins[i].get(), file.pins[i], file.file);
        }
        ComRef<IMediaSeeking> seeking;
        ASSERT_EQ(pins[0]->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()), S_OK);
        LONGLONG duration = 0;
        EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
        // The samples last about two seconds: 2e7 units of 100 ns, with 0.1 s of tolerance because
        // containers and codecs round to whole frames.
        EXPECT_NEAR(double(duration), 2e7, 1e6) << file.file;
    }
}

TEST_F(SplitterTest, PinsAppearInAnEnumeratorMadeBeforeLoad)
{
    ComRef<IBaseFilter> splitter = Create(CLSID_StockSplitter);
    ASSERT_TRUE(splitter);
    ComRef<IEnumPins> pins;
    ASSERT_EQ(splitter->EnumPins(pins.Out()), S_OK);
    IPin* pin = nullptr;
    // The filter has no pins yet, so the enumerator is already at its end. The later call on the
    // same enumerator must still find the new pins and not report that it is out of sync.
    EXPECT_EQ(pins->Next(1, &pin, nullptr), S_FALSE);
    ASSERT_EQ(Load(splitter.get(), MediaPath("clip.mp4")), S_OK);
    ULONG fetched = 0;
    IPin* found[3] = {};
    // Room for three with two delivered gives S_FALSE, which shows that there is no third pin.
    // Each pin received carries a reference, released below.
    EXPECT_EQ(pins->Next(3, found, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i)
        found[i]->Release();
}

TEST_F(SplitterTest, FilesItCannotUseFailLoadWithPublishedErrors)
{
    std::string mp4 = ReadMedia("clip.mp4");
    // Guarantees that the 4096 bytes overwritten below exist, and that half the file is still
    // longer than that.
    ASSERT_GT(mp4.size(), 20000u);
    std::string corrupt = mp4;
    // The cast keeps the low byte, so the pattern runs 0x5A, 0x5B, 0x58 and so on and repeats
    // every 256 bytes. The file keeps its length and only its beginning is lost.
    for (size_t i = 0; i < 4096; ++i)
        corrupt[i] = char(0x5A ^ i);
    // WriteFile runs while the array is initialised, so the files exist before the first case is
    // tried. A file cut in half is still recognised and fails as invalid, whereas one with a
    // destroyed beginning fails as unknown.
    struct Case {
        const char* what;
        std::u16string path;
        HRESULT expected;
    } cases[] = {
        {"missing file", PathIn("none.mp4"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"missing folder", PathIn("none/clip.mp4"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"text renamed", WriteFile("notes.mp4", "Shopping list:\nmilk\nbread\n"), VFW_E_UNKNOWN_FILE_TYPE},
        {"empty file", WriteFile("empty.avi", ""), VFW_E_UNKNOWN_FILE_TYPE},
        {"truncated", WriteFile("half.mp4", mp4.substr(0, mp4.size() / 2)), VFW_E_INVALID_FILE_FORMAT},
        {"corrupt header", WriteFile("corrupt.mp4", corrupt), VFW_E_UNKNOWN_FILE_TYPE},
    };
    for (const Case& c : cases) {
        ComRef<IBaseFilter> splitter = Create(CLSID_StockSplitter);
        ASSERT_TRUE(splitter);
        EXPECT_EQ(Load(splitter.get(), c.path), c.expected) << c.what;
        EXPECT_TRUE(PinsOf(splitter.get()).empty()) << c.what;
        // A failed Load leaves the filter as new: it can load a good file.
        EXPECT_EQ(Load(splitter.get(), MediaPath("clip.wav")), S_OK) << c.what;
    }
}

TEST_F(SplitterTest, LoadsOnceAndReportsItsFile)
{
    ComRef<IBaseFilter> splitter = LoadSplitter("clip.wav");
    ASSERT_TRUE(splitter);
    // The refused second Load must not disturb the first: GetCurFile below still has to name
    // clip.wav.
    EXPECT_EQ(Load(splitter.get(), MediaPath("clip.mp3")), E_UNEXPECTED);
    ComRef<IFileSourceFilter> source;
    ASSERT_EQ(splitter->QueryInterface(IID_IFileSourceFilter, source.OutVoid()), S_OK);
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(source->GetCurFile(&name, &mt), S_OK);
    EXPECT_EQ(std::u16string(name), MediaPath("clip.wav"));
    EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
    // GetCurFile returns the name in task memory owned by the caller, which the leak check in
    // TearDown counts too.
    CoTaskMemFree(name);
    EXPECT_EQ(source->GetCurFile(nullptr, nullptr), E_POINTER);
}

TEST(SplitterPositionTest, SetPositionsFollowsThePublishedFlags)
{
    constexpr REFERENCE_TIME kSecond = 10'000'000;
    // The segment starts as 0 to 2 s and the present position is 1 s. A relative start of -0.5 s
    // thus gives 0.5 s, and 9 s is cut to 2 s. An incremental stop counts from the new start: 0.5
    // s + 0.25 s = 0.75 s. A refused call leaves the segment as it was, and moved speaks of the
    // start only, so a new stop alone leaves it false.
    struct Case {
        const char* what;
        LONGLONG current;
        DWORD currentFlags;
        LONGLONG stop;
        DWORD stopFlags;
        HRESULT hr;
        REFERENCE_TIME start, end; // the segment afterwards
        bool moved;
    } cases[] = {
        {"absolute", kSecond, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning, S_OK, kSecond,
         2 * kSecond, true},
        {"relative to now", -kSecond / 2, AM_SEEKING_RelativePositioning, 0, 0, S_OK, kSecond / 2,
         2 * kSecond, true},
        {"past the end", 9 * kSecond, AM_SEEKING_AbsolutePositioning, 0, 0, S_OK, 2 * kSecond, 2 * kSecond,
         true},
        {"before the start", -kSecond, AM_SEEKING_AbsolutePositioning, 0, 0, S_OK, 0, 2 * kSecond, true},
        {"stop only", 0, 0, kSecond, AM_SEEKING_AbsolutePositioning, S_OK, 0, kSecond, false},
        {"stop after start", kSecond / 2, AM_SEEKING_AbsolutePositioning, kSecond / 4,
         AM_SEEKING_IncrementalPositioning, S_OK, kSecond / 2, kSecond * 3 / 4, true},
        {"stop before start", kSecond, AM_SEEKING_AbsolutePositioning, kSecond / 2,
         AM_SEEKING_AbsolutePositioning, E_INVALIDARG, 0, 2 * kSecond, false},
        {"nothing asked", 0, 0, 0, 0, S_FALSE, 0, 2 * kSecond, false},
        {"incremental start", 0, AM_SEEKING_IncrementalPositioning, 0, 0, E_INVALIDARG, 0, 2 * kSecond,
         false},
    };
    for (const Case& c : cases) {
        SplitterPosition position;
        // Each case gets a fresh position, so no row depends on the one before it.
        position.Reset(2 * kSecond);
        LONGLONG current = c.current, stop = c.stop;
        bool moved = false;
        EXPECT_EQ(position.Apply(&current, c.currentFlags, &stop, c.stopFlags, kSecond, moved), c.hr)
            << c.what;
        EXPECT_EQ(position.Current().start, c.start) << c.what;
        EXPECT_EQ(position.Current().stop, c.end) << c.what;
        EXPECT_EQ(moved, c.moved) << c.what;
    }
}

TEST(SplitterPositionTest, ReturnTimeWritesTheResultBackAndNullValuesAreRefused)
{
    SplitterPosition position;
    position.Reset(100);
    LONGLONG current = 0, stop = 0;
    bool moved = false;
    current = 30;
    stop = -20;
    // The start becomes 30. The relative stop counts from the old stop, 100 - 20 = 80, and
    // ReturnTime writes both absolute results over the inputs.
    EXPECT_EQ(position.Apply(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                             AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime, 0, moved),
              S_OK);
    EXPECT_EQ(current, 30);
    EXPECT_EQ(stop, 80);
    // A null value is refused when its flags ask for positioning. The null stop with flags 0 is no
    // error in itself, as the next test shows.
    EXPECT_EQ(position.Apply(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0, 0, moved), E_POINTER);
}

TEST(SplitterPositionTest, AFileWithoutLengthPlaysToItsEnd)
{
    SplitterPosition position;
    position.Reset(0);
    // A duration of 0 means unknown, not empty. The stop is then the largest time, so the start of
    // 5 s below is not cut back to 0.
    EXPECT_EQ(position.Current().stop, INT64_MAX);
    LONGLONG current = 50'000'000;
    bool moved = false;
    EXPECT_EQ(position.Apply(&current, AM_SEEKING_AbsolutePositioning, nullptr, 0, 0, moved), S_OK);
    EXPECT_EQ(position.Current().start, 50'000'000);
}

} // namespace
} // namespace stockfilters::testing
