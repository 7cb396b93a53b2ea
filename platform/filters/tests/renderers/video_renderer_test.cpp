// The video renderer: frames in its window at their times, cueing in pause,
// late frames dropped and reported (upstream and through IQualProp),
// completion, the types it takes, and IVideoWindow placing the window in its owner.
#include "renderer_fixture.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>

namespace renderers::testing {
namespace {

// Drives the renderer from both ends: a feeder delivers samples through a source pin while the
// test's own thread pumps messages, since the window can paint only when its thread does. A test
// connects, puts the window inside an owner where pixels matter, starts or pauses the stream, then
// feeds. Results are read from the centre pixel of the owner, the stream clock, the quality
// messages the source collected and the events the graph received. Counts are compared after the
// feeder has been joined, because a delivery still in progress could change them.
constexpr LONG kWidth = 176, kHeight = 144;
// Two bytes a pixel in RGB565: 176 * 144 * 2 = 50688 bytes.
constexpr LONG kFrameBytes = kWidth * kHeight * 2;
// REFERENCE_TIME counts units of 100 ns, so 10000 of them make a millisecond and 300 * kMs is 300
// ms.
constexpr REFERENCE_TIME kMs = 10000;
// RGB565 keeps red in the top five bits and blue in the low five, so these are the two pure
// colours at full strength.
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;

class VideoRendererTest : public RendererTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first; Make then creates the renderer for one fixed type, and
        // Connect is left to the tests because some need an unconnected renderer.
        RendererTest::SetUp();
        framework::MediaTypeRecord type;
        VideoType(MEDIASUBTYPE_RGB565, kWidth, kHeight, &type);
        Make(CLSID_VideoRenderer, type, kFrameBytes);
    }

    // The renderer's window as a child filling the owner's client area.
    void ShowIn(const OwnerWindow& owner)
    {
        // Needs a connected renderer, as IVideoWindow refuses these calls before that. A failed
        // ASSERT leaves this helper but not the calling test, which then goes on to its own
        // checks.
        ComRef<IVideoWindow> window;
        ASSERT_EQ(renderer->QueryInterface(IID_IVideoWindow, window.OutVoid()), S_OK);
        // The owner is set before the position, so that 0, 0 means the corner of its client area
        // and not of the screen. Showing comes last, when the window is already in place.
        ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(owner.Handle())), S_OK);
        RECT r = owner.Client();
        ASSERT_EQ(window->SetWindowPosition(0, 0, r.right, r.bottom), S_OK);
        ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    }

    HRESULT GetState(DWORD timeout, FILTER_STATE* state) { return renderer->GetState(timeout, state); }

    // Checks with EXPECT because ASSERT cannot be used in a function that returns a value; on
    // failure the caller gets an empty reference and has to test it.
    ComRef<IQualProp> Figures()
    {
        ComRef<IQualProp> figures;
        EXPECT_EQ(renderer->QueryInterface(IID_IQualProp, figures.OutVoid()), S_OK);
        return figures;
    }
    // Call once the feeder has returned: its last Receive has been counted.
    void ExpectFrames(int dropped, int drawn)
    {
        ComRef<IQualProp> figures = Figures();
        ASSERT_TRUE(figures);
        // No real count is -1, so a getter that succeeds without writing is caught by the
        // comparison below.
        int count = -1;
        ASSERT_EQ(figures->get_FramesDroppedInRenderer(&count), S_OK);
        EXPECT_EQ(count, dropped);
        ASSERT_EQ(figures->get_FramesDrawn(&count), S_OK);
        EXPECT_EQ(count, drawn);
    }
};

TEST_F(VideoRendererTest, FramesAreDrawnIntoTheOwnersWindowAtTheirTimes)
{
    Connect();
    OwnerWindow owner;
    ShowIn(owner);
    RunIn(300 * kMs); // room for a slow feeder: a frame late by 50 ms would be dropped
    Feed([this] {
        source->Deliver(0, 100 * kMs, SolidRgb565(kRed, kWidth, kHeight));
        source->Deliver(400 * kMs, 500 * kMs, SolidRgb565(kBlue, kWidth, kHeight));
    });
    // The pixel is polled while messages are pumped, so redAt is read just after the paint was
    // seen, not at the paint itself.
    ASSERT_TRUE(PumpUntil([&] { return IsRed(owner.CentrePixel()); }, kLimitMs));
    REFERENCE_TIME redAt = StreamNow();
    ASSERT_TRUE(PumpUntil([&] { return IsBlue(owner.CentrePixel()); }, kLimitMs));
    REFERENCE_TIME blueAt = StreamNow();
    // The second frame waited for its time; the first did not wait for it.
    EXPECT_LT(redAt, 400 * kMs);
    // Allows 20 ms of early drawing before the frame's start at 400 ms.
    EXPECT_GE(blueAt, 380 * kMs);
}

TEST_F(VideoRendererTest, CuesInPauseAndShowsTheFirstFrameAtOnce)
{
    Connect();
    OwnerWindow owner;
    ShowIn(owner);
    ASSERT_EQ(renderer->Pause(), S_FALSE); // nothing to show yet
    ASSERT_EQ(source->Pause(), S_OK);
    FILTER_STATE state;
    // A timeout of 0 polls without waiting; the state already reads paused while the change is
    // still incomplete.
    EXPECT_EQ(GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Paused);
    // With no sample delivered, a real wait of 50 ms has to run out with the same answer.
    EXPECT_EQ(GetState(50, &state), VFW_S_STATE_INTERMEDIATE);

    Feed([this] { source->Deliver(0, 100 * kMs, SolidRgb565(kRed, kWidth, kHeight)); });
    // The arrival of the first sample completes the pause, so this wait ends early, well before
    // its 5 seconds.
    EXPECT_EQ(GetState(5000, &state), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return IsRed(owner.CentrePixel()); }, kLimitMs));
    EXPECT_FALSE(JoinFeeder(100)) << "a paused renderer holds its sample until Run";
}

TEST_F(VideoRendererTest, LateFramesAreDroppedAndReportedUpstream)
{
    Connect();
    OwnerWindow owner;
    ShowIn(owner);
    RunIn(10 * kMs);
    Feed([this] {
        // The frames start at -2000, -1934 and -1868 ms. Even the last is over 1800 ms late when
        // the stream starts, which leaves a wide margin above the 1500 ms checked below.
        for (int i = 0; i < 3; ++i) // two seconds in the past
            source->Deliver(-2000 * kMs + i * 66 * kMs, -1934 * kMs + i * 66 * kMs,
                            SolidRgb565(kRed, kWidth, kHeight));
        // Taken after the late frames have been delivered, so the blue frame is 100 ms ahead
        // however long they took.
        REFERENCE_TIME due = StreamNow() + 100 * kMs;
        source->Deliver(due, due + 66 * kMs, SolidRgb565(kBlue, kWidth, kHeight));
    });
    ASSERT_TRUE(PumpUntil([&] { return IsBlue(owner.CentrePixel()); }, kLimitMs));
    // Without the join, the quality message or the count for the blue frame might still be on its
    // way.
    ASSERT_TRUE(JoinFeeder(kLimitMs));
    std::vector<Quality> q = source->Qualities();
    // One message for each of the three late frames and one for the return to normal; the loop
    // below must not index past a shorter list.
    ASSERT_EQ(q.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(q[i].Type, Famine);
        EXPECT_GT(q[i].Late, 1500 * kMs);
        // A proportion of 1000 means the normal rate, so a smaller one asks upstream for fewer
        // frames.
        EXPECT_LT(q[i].Proportion, 1000);
        EXPECT_EQ(q[i].TimeStamp, -2000 * kMs + i * 66 * kMs);
    }
    // On time again: said once, with the (not positive, or tiny) lateness.
    EXPECT_EQ(q[3].Type, Flood);
    EXPECT_LE(q[3].Late, 10 * kMs);
    EXPECT_EQ(q[3].Proportion, 1000);
    // IQualProp says the same: three dropped, one drawn about on time.
    ExpectFrames(3, 1);
    int syncOffset = -1;
    ASSERT_EQ(Figures()->get_AvgSyncOffset(&syncOffset), S_OK);
    // The offset is an average in milliseconds. The lower bound also rejects the initial -1.
    EXPECT_GE(syncOffset, 0);
    EXPECT_LE(syncOffset, 50);
}

TEST_F(VideoRendererTest, CompletesAtTheEndOfTheLastFrame)
{
    Connect();
    RunIn(10 * kMs);
    Feed([this] {
        // The end of stream follows this sample directly, so completion has to be held back until
        // the sample's stop time of 300 ms and not sent on arrival.
        source->Deliver(0, 300 * kMs, SolidRgb565(kRed, kWidth, kHeight));
        source->EndOfStream();
    });
    ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, 1, kLimitMs));
    // 20 ms of tolerance before the stop time of 300 ms.
    EXPECT_GE(StreamNow(), 280 * kMs);
    std::vector<LONG_PTR> params = graph.FirstParams(EC_COMPLETE);
    EXPECT_EQ(params[0], S_OK);
    // The event carries the filter that completed, which lets a graph with several renderers tell
    // them apart.
    EXPECT_EQ(params[1], reinterpret_cast<LONG_PTR>(renderer.get()));
    ASSERT_TRUE(JoinFeeder(kLimitMs));
    // Counted again after the feeder has ended, so a second completion sent by a late path would
    // show.
    EXPECT_EQ(graph.Count(EC_COMPLETE), 1);
}

TEST_F(VideoRendererTest, SampleShorterThanThePictureIsNotDrawn)
{
    Connect();
    OwnerWindow owner;
    ShowIn(owner);
    RunIn(0);
    Feed([this] {
        // Null times mean there is no schedule to wait for. The callback returns the sample's
        // actual length, 100 bytes where the picture needs 50688.
        source->Deliver(nullptr, nullptr, [](BYTE* data, LONG) {
            std::memset(data, 0, 100);
            return LONG(100);
        });
    });
    ASSERT_TRUE(JoinFeeder(kLimitMs));
    // The condition never holds, so this simply pumps for 100 ms and gives a wrong paint the
    // chance to appear.
    PumpUntil([] { return false; }, 100);
    EXPECT_FALSE(IsRed(owner.CentrePixel()));
    EXPECT_EQ(owner.CentrePixel(), RGB(0, 0, 0)); // still the border colour
    ExpectFrames(1, 0);                           // received, not drawn
}

// A row starts from the valid type VideoType builds for its subtype and size; change then spoils
// or varies one aspect of it, and an empty change leaves it alone.
struct TypeCase {
    const char* what;
    GUID subtype;
    LONG width, height;
    std::function<void(AM_MEDIA_TYPE&)> change;
    HRESULT expected;
};

TEST_F(VideoRendererTest, AcceptsOnlyRgbPicturesItCanDraw)
{
    // Returns a reference into the record's own format block, so an edit through it changes the
    // type under test.
    auto header = [](AM_MEDIA_TYPE& mt) -> BITMAPINFOHEADER& {
        return reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    };
    // The colour masks lie directly behind the VIDEOINFOHEADER. Use this only on a type whose
    // format block has them, as the RGB565 rows do.
    auto masks = [](AM_MEDIA_TYPE& mt) {
        return reinterpret_cast<DWORD*>(mt.pbFormat + sizeof(VIDEOINFOHEADER));
    };
    // The pairs mark the borders: a height of -144 is a top-down picture and passes, while -100000
    // fails for its size, not its sign. A width of 175 gives RGB24 rows of 525 bytes, which a DIB
    // pads to 528.
    const TypeCase cases[] = {
        {"RGB565 with its masks", MEDIASUBTYPE_RGB565, 176, 144, nullptr, S_OK},
        {"RGB565 as BI_RGB without masks", MEDIASUBTYPE_RGB565, 176, 144,
         [&](AM_MEDIA_TYPE& mt) {
             header(mt).biCompression = BI_RGB;
             // The length shrinks together with the compression change, so the type no longer
             // claims masks; the subtype alone then names the 5-6-5 layout.
             mt.cbFormat = sizeof(VIDEOINFOHEADER);
         },
         S_OK},
        {"RGB565 named but 5-5-5 masks", MEDIASUBTYPE_RGB565, 176, 144,
         [&](AM_MEDIA_TYPE& mt) { masks(mt)[0] = 0x7C00, masks(mt)[1] = 0x03E0; }, S_FALSE},
        {"RGB24", MEDIASUBTYPE_RGB24, 175, 144, nullptr, S_OK},
        {"RGB24 top-down", MEDIASUBTYPE_RGB24, 176, -144, nullptr, S_OK},
        {"RGB32", MEDIASUBTYPE_RGB32, 176, 144, nullptr, S_OK},
        {"RGB24 with 16 bits a pixel", MEDIASUBTYPE_RGB24, 176, 144,
         [&](AM_MEDIA_TYPE& mt) { header(mt).biBitCount = 16; }, S_FALSE},
        {"RGB24 as bit fields", MEDIASUBTYPE_RGB24, 176, 144,
         [&](AM_MEDIA_TYPE& mt) { header(mt).biCompression = BI_BITFIELDS; }, S_FALSE},
        {"YUY2", MEDIASUBTYPE_YUY2, 176, 144, [](AM_MEDIA_TYPE& mt) { mt.subtype = MEDIASUBTYPE_YUY2; },
         S_FALSE},
        {"audio", MEDIASUBTYPE_RGB24, 176, 144, [](AM_MEDIA_TYPE& mt) { mt.majortype = MEDIATYPE_Audio; },
         S_FALSE},
        {"no width", MEDIASUBTYPE_RGB24, 0, 144, nullptr, S_FALSE},
        {"absurd height", MEDIASUBTYPE_RGB24, 176, -100000, nullptr, S_FALSE},
        {"format block cut short", MEDIASUBTYPE_RGB24, 176, 144, [](AM_MEDIA_TYPE& mt) { mt.cbFormat = 40; },
         S_FALSE},
        {"VIDEOINFOHEADER2", MEDIASUBTYPE_RGB24, 176, 144,
         [](AM_MEDIA_TYPE& mt) { mt.formattype = FORMAT_VideoInfo2; }, S_FALSE},
    };
    for (const TypeCase& c : cases) {
        // A fresh record for each row, so one row's edit cannot leak into the next.
        framework::MediaTypeRecord mt;
        VideoType(c.subtype, c.width, c.height, &mt);
        if (c.change) c.change(mt);
        // A refusal is S_FALSE, which SUCCEEDED would count as success, so the exact code is
        // compared. EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(input->QueryAccept(&mt), c.expected) << c.what;
    }
}

TEST_F(VideoRendererTest, VideoWindowNeedsAConnection)
{
    ComRef<IVideoWindow> window;
    ASSERT_EQ(renderer->QueryInterface(IID_IVideoWindow, window.OutVoid()), S_OK);
    LONG visible = 0;
    EXPECT_EQ(window->get_Visible(&visible), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(window->put_Owner(0), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(window->SetWindowPosition(0, 0, 10, 10), VFW_E_NOT_CONNECTED);
    // The null pointer is reported even though the renderer is unconnected, so the argument check
    // has to come before the connection check.
    EXPECT_EQ(window->get_Visible(nullptr), E_POINTER);
}

// Auto show brings the window up when a connected renderer starts
// streaming; an unconnected one in a running graph stays out of sight.
TEST_F(VideoRendererTest, AutoShowNeedsAConnection)
{
    // Finds the window by its default caption among top-level windows, so this works only while no
    // owner and no other caption has been set.
    auto shown = [] {
        HWND w = FindWindowW(nullptr, u"ActiveMovie Window");
        return w && IsWindowVisible(w);
    };
    // Without a connection there is no first frame to wait for, so the pause completes at once.
    ASSERT_EQ(renderer->Pause(), S_OK);
    // Proving an absence costs the full wait, hence 200 ms here instead of kLimitMs.
    EXPECT_FALSE(PumpUntil(shown, 200)) << "unconnected";
    ASSERT_EQ(renderer->Stop(), S_OK);

    Connect();
    // No frame is ever fed: the window has to appear from the change of state alone, while the
    // pause is still pending.
    ASSERT_EQ(renderer->Pause(), S_FALSE);
    EXPECT_TRUE(PumpUntil(shown, kLimitMs)) << "connected";
    ASSERT_EQ(renderer->Stop(), S_OK);
}

TEST_F(VideoRendererTest, VideoWindowPlacesItsWindowInTheOwner)
{
    Connect();
    OwnerWindow owner;
    ComRef<IVideoWindow> window;
    ASSERT_EQ(renderer->QueryInterface(IID_IVideoWindow, window.OutVoid()), S_OK);
    ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(owner.Handle())), S_OK);
    HWND child = GetWindow(owner.Handle(), GW_CHILD);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
    OAHWND got = 0;
    EXPECT_EQ(window->get_Owner(&got), S_OK);
    EXPECT_EQ(got, reinterpret_cast<OAHWND>(owner.Handle()));

    ASSERT_EQ(window->SetWindowPosition(10, 20, 100, 80), S_OK);
    LONG left, top, width, height;
    ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{10, 20, 100, 80}));
    ASSERT_EQ(window->put_Width(50), S_OK);
    ASSERT_EQ(window->get_Width(&width), S_OK);
    EXPECT_EQ(width, 50);

    // Starts at the opposite value, so the check below cannot pass on a getter that writes
    // nothing. OATRUE is -1, not 1.
    LONG visible = OAFALSE;
    EXPECT_EQ(window->put_Visible(OATRUE), S_OK);
    EXPECT_EQ(window->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    EXPECT_TRUE(IsWindowVisible(child));

    EXPECT_EQ(window->put_WindowStyle(WS_VSCROLL), E_INVALIDARG);
    EXPECT_EQ(window->put_FullScreenMode(OATRUE), VFW_E_NO_FULLSCREEN);
    // The ideal size follows the picture, 176 x 144, although the window is now 50 x 80.
    LONG ideal[2] = {};
    EXPECT_EQ(window->GetMaxIdealImageSize(&ideal[0], &ideal[1]), S_OK);
    EXPECT_EQ(ideal[0], kWidth);
    EXPECT_EQ(ideal[1], kHeight);
    BSTR caption = SysAllocString(u"Clip");
    EXPECT_EQ(window->put_Caption(caption), S_OK);
    // The caller frees its string right after the call, so the renderer must have kept a copy for
    // get_Caption to return. That result is a new string, freed by the caller too.
    SysFreeString(caption);
    caption = nullptr;
    ASSERT_EQ(window->get_Caption(&caption), S_OK);
    EXPECT_EQ(std::u16string(caption), u"Clip");
    SysFreeString(caption);

    ASSERT_EQ(window->put_Owner(0), S_OK); // top-level again
    EXPECT_EQ(GetWindow(owner.Handle(), GW_CHILD), nullptr);
    EXPECT_FALSE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
}

// The last reference may go on any thread; the window then goes on its own
// thread, and until it has, the module holding its procedure stays loaded.
TEST_F(VideoRendererTest, ReleasedElsewhereItsWindowGoesOnItsOwnThread)
{
    Connect();
    OwnerWindow owner;
    ShowIn(owner);
    // The handle is fetched while the renderer still exists; afterwards it is the one way left to
    // watch the window.
    HWND child = GetWindow(owner.Handle(), GW_CHILD);
    ASSERT_NE(child, nullptr);
    // Both pins and the graph let go first, so that the two references reset below are the last
    // ones and the release really happens on the other thread.
    source->Pin()->Disconnect();
    input->Disconnect();
    renderer->JoinFilterGraph(nullptr, nullptr);
    // This load holds its own count on the module, so canUnload stays callable after the renderer
    // is gone, until FreeLibrary.
    HMODULE module = LoadLibraryW(u"stockfilters.dll");
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(module, u"DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);

    // Joined at once, so the release has finished before the checks. This thread has not pumped
    // meanwhile, and a window can be destroyed only by the thread that created it, so it must
    // still exist.
    std::thread([this] {
        input.Reset();
        renderer.Reset();
    }).join();
    EXPECT_TRUE(IsWindow(child));
    EXPECT_EQ(canUnload(), S_FALSE) << "the window still needs the module";
    // Pumping lets the window's thread handle the request to destroy it, after which the module
    // reports itself free.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(child); }, kLimitMs));
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(module);
}

} // namespace
} // namespace renderers::testing
