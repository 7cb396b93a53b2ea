// The audio renderer without an audio device (CORVANE_AUDIO=none): it paces
// by its clock and completes when the last sample has played; it is its own
// clock without keeping itself alive; it takes 16-bit PCM only.
#include "renderer_fixture.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <gtest/gtest.h>

namespace renderers::testing {
namespace {

// Plays ten buffers of 100 ms into the audio renderer from a feeder and compares the wall time
// until EC_COMPLETE with the second of sound they hold, first by the clock alone and then through
// SDL's dummy driver. The other tests play nothing: they question the renderer's clock, its
// lifetime and its input pin directly. SetUp fetches the renderer's own clock, which the playing
// tests put in place between Connect and RunIn. Times count units of 100 ns, so 10000 make a
// millisecond.
constexpr REFERENCE_TIME kMs = 10000;
constexpr DWORD kRate = 44100;
// 4410 frames of 4 bytes, 17640 bytes.
constexpr LONG kTenthBytes = kRate / 10 * 4; // 100 ms of 16-bit stereo

class AudioRendererTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        framework::MediaTypeRecord type;
        PcmType(2, kRate, &type);
        Make(CLSID_AudioRender, type, kTenthBytes);
        ASSERT_EQ(renderer->QueryInterface(IID_IReferenceClock, ownClock.OutVoid()), S_OK);
    }
    void TearDown() override
    {
        // This is a counted reference to the renderer, so it goes before the base class takes down
        // the rest.
        ownClock.Reset();
        RendererTest::TearDown();
    }

    ComRef<IReferenceClock> ownClock;
};

// The parameter tells whether the samples carry times.
class AudioPacingTest : public AudioRendererTest, public ::testing::WithParamInterface<bool> {};

// The graph makes the audio renderer its clock; with or without times on
// the samples, a second of PCM takes a second.
TEST_P(AudioPacingTest, PlaysOneSecondInAboutOneSecond)
{
    bool timed = GetParam();
    Connect();
    clock = ownClock;
    RunIn(10 * kMs);
    auto began = std::chrono::steady_clock::now();
    Feed([this, timed] {
        for (int i = 0; i < 10; ++i) {
            // Back to back without gaps: i = 3 runs from 300 ms to 400 ms. The untimed run passes
            // null for both, leaving the renderer only the amount of data to pace by.
            REFERENCE_TIME t = i * 100 * kMs, end = t + 100 * kMs;
            source->Deliver(timed ? &t : nullptr, timed ? &end : nullptr, Silence(kTenthBytes));
        }
        source->EndOfStream();
    });
    ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, 1, kLimitMs));
    auto took = std::chrono::steady_clock::now() - began;
    // Completing as soon as the last buffer is delivered, not played, would fall short of this.
    // The bound allows 150 ms less than the nominal second, the next one 1500 ms more.
    EXPECT_GT(took, std::chrono::milliseconds(850));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    // The second parameter of EC_COMPLETE names the filter that sent it.
    EXPECT_EQ(graph.FirstParams(EC_COMPLETE)[1], reinterpret_cast<LONG_PTR>(renderer.get()));
    ASSERT_TRUE(JoinFeeder(kLimitMs));
}

// SDL's dummy driver takes audio at the pace of a real device, without one.
TEST_F(AudioRendererTest, PlaysThroughADeviceAndCompletesWhenItHasDrained)
{
    // Copied into a string before the environment changes, since getenv's pointer need not survive
    // that.
    std::string audio = std::getenv("CORVANE_AUDIO") ? std::getenv("CORVANE_AUDIO") : "";
    unsetenv("CORVANE_AUDIO");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The environment belongs to the whole process, so the destructor puts it back on every way
    // out, including a skip or a failed ASSERT.
    struct Restore {
        std::string audio;
        ~Restore()
        {
            unsetenv("SDL_AUDIODRIVER");
            if (!audio.empty()) setenv("CORVANE_AUDIO", audio.c_str(), 1);
        }
    } restore{audio};
    // Only a probe: the subsystem is shut again at once, which balances this call before the
    // renderer plays.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "SDL has no dummy audio driver";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    Connect();
    clock = ownClock;
    RunIn(10 * kMs);
    auto began = std::chrono::steady_clock::now();
    // Filled by the feeder and read here only after JoinFeeder has succeeded, so it needs no lock;
    // it must outlive the feeder's work.
    std::vector<REFERENCE_TIME> times;
    Feed([this, &times] {
        for (int i = 0; i < 10; ++i) {
            source->Deliver(i * 100 * kMs, (i + 1) * 100 * kMs, Silence(kTenthBytes));
            // Read after Deliver returns, so a delivery that had to wait shows up as a later time.
            times.push_back(Now(ownClock.get()));
        }
        source->EndOfStream();
    });
    ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, 1, kLimitMs));
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GT(took, std::chrono::milliseconds(850)) << "completed before the queue drained";
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    ASSERT_TRUE(JoinFeeder(kLimitMs));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "the clock went back";
    // Samples are queued ahead of time, never much more than the queue holds.
    EXPECT_LT(times[9] - times[0], 1000 * kMs);
    // The nine deliveries after the first carry 900 ms of sound. If none of them ever waited, the
    // ten readings would lie close together and fail here.
    EXPECT_GT(times[9] - times[0], 400 * kMs);
}

INSTANTIATE_TEST_SUITE_P(Samples, AudioPacingTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Timed" : "Untimed"; });

TEST_F(AudioRendererTest, IsItsOwnClockWithoutKeepingItselfAlive)
{
    REFERENCE_TIME a = 0, b = 0;
    ASSERT_EQ(ownClock->GetTime(&a), S_OK);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD_PTR cookie = 0;
    // Due at a + 20 ms. The event starts unsignalled, so only the clock can end the wait; the
    // check on b below tolerates waking up to 5 ms early.
    ASSERT_EQ(ownClock->AdviseTime(a, 20 * kMs, reinterpret_cast<HEVENT>(event), &cookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, kLimitMs), WAIT_OBJECT_0);
    ASSERT_EQ(ownClock->GetTime(&b), S_OK);
    EXPECT_GE(b - a, 15 * kMs);
    CloseHandle(event);

    // As the graph does: the renderer's clock given back to the renderer.
    ASSERT_EQ(renderer->SetSyncSource(ownClock.get()), S_OK);
    ASSERT_EQ(renderer->SetSyncSource(ownClock.get()), S_OK); // again: still not counted
    ComRef<IReferenceClock> got;
    ASSERT_EQ(renderer->GetSyncSource(got.Out()), S_OK);
    EXPECT_EQ(got.get(), ownClock.get());
    // GetSyncSource returned a counted reference, which would keep the renderer alive through the
    // check below.
    got.Reset();

    // This load keeps the module mapped, so canUnload stays callable after the last object is
    // gone; FreeLibrary comes after that call.
    HMODULE module = LoadLibraryW(u"stockfilters.dll");
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(module, u"DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    renderer->JoinFilterGraph(nullptr, nullptr);
    // These are the test's remaining references. Had the renderer counted itself as its sync
    // source, it would survive them and DllCanUnloadNow would not return S_OK.
    input.Reset();
    ownClock.Reset();
    renderer.Reset();
    EXPECT_EQ(canUnload(), S_OK) << "the renderer outlived its last reference";
    FreeLibrary(module);
}

struct PcmCase {
    const char* what;
    // Edits the base type in place; null leaves it as it is.
    std::function<void(WAVEFORMATEX&, AM_MEDIA_TYPE&)> change;
    HRESULT expected;
};

TEST_F(AudioRendererTest, AcceptsSixteenBitPcmOnly)
{
    // Each row departs from 16-bit stereo at 44.1 kHz, whose block align is 4. The 8-bit row also
    // sets the align to 2 * 8 / 8 = 2, so the depth alone is wrong, whereas an align of 3
    // contradicts otherwise good fields. A block of 16 bytes, lacking just cbSize, is enough; 10
    // is not.
    const PcmCase cases[] = {
        {"stereo 44.1 kHz", nullptr, S_OK},
        {"mono 8 kHz",
         [](WAVEFORMATEX& wf, AM_MEDIA_TYPE&) {
             wf.nChannels = 1, wf.nBlockAlign = 2, wf.nSamplesPerSec = 8000;
         },
         S_OK},
        {"without cbSize", [](WAVEFORMATEX&, AM_MEDIA_TYPE& mt) { mt.cbFormat = 16; }, S_OK},
        {"8 bits", [](WAVEFORMATEX& wf, AM_MEDIA_TYPE&) { wf.wBitsPerSample = 8, wf.nBlockAlign = 2; },
         S_FALSE},
        {"float", [](WAVEFORMATEX& wf, AM_MEDIA_TYPE&) { wf.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; }, S_FALSE},
        {"block align lies", [](WAVEFORMATEX& wf, AM_MEDIA_TYPE&) { wf.nBlockAlign = 3; }, S_FALSE},
        {"no rate", [](WAVEFORMATEX& wf, AM_MEDIA_TYPE&) { wf.nSamplesPerSec = 0; }, S_FALSE},
        {"no channels", [](WAVEFORMATEX& wf, AM_MEDIA_TYPE&) { wf.nChannels = 0, wf.nBlockAlign = 0; },
         S_FALSE},
        {"format block cut short", [](WAVEFORMATEX&, AM_MEDIA_TYPE& mt) { mt.cbFormat = 10; }, S_FALSE},
        {"video", [](WAVEFORMATEX&, AM_MEDIA_TYPE& mt) { mt.majortype = MEDIATYPE_Video; }, S_FALSE},
    };
    for (const PcmCase& c : cases) {
        // Made anew for each row, so one row's change cannot reach the next.
        framework::MediaTypeRecord mt;
        PcmType(2, kRate, &mt);
        if (c.change) c.change(*reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat), mt);
        EXPECT_EQ(input->QueryAccept(&mt), c.expected) << c.what;
    }
}

} // namespace
} // namespace renderers::testing
