// The headless screen: input injection and waiting, PNG snapshots read back
// with libpng, and input scripts played into the screen probe.
#include "child_process.h"
#include "wait_until.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <platform/gdi.h>
#include <platform/screen_ext.h>
#include <png.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One input event, with its fields in the order the probe prints them on an "event" line. The
// tables of expected events leave ms at 0, and it takes no part in their comparison.
struct Event {
    int kind, x, y;
    unsigned key;
    long long ms;
};

// The numbers are those the probe prints, so the order matters: kDown counts from 0, which makes
// kRightClick 3, kClose 7 and kQuit 8. The probe itself compares with the bare numbers.
enum Kind { kDown = 0, kMove, kUp, kRightClick, kKeyDown, kKeyUp, kChar, kClose, kQuit };

// The process id keeps test processes running side by side from sharing a file. Within one process
// the same name gives the same path again, so the tests remove their files when done.
std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "painter_" + std::to_string(getpid()) + "_" + name;
}

// The pixels of a PNG file as 0x00RRGGBB, read with libpng.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels)
{
    // The simplified libpng API wants the struct zeroed and its version set before the first call.
    // The caller's outputs are written only after both read steps succeed, so a false return
    // leaves them as they were.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between the two read steps: libpng then converts whatever the file holds to three bytes
    // a pixel, and PNG_IMAGE_SIZE below depends on this format.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first, so pixel (x, y) ends up at index
    // y * width + x.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    *width = int(image.width);
    *height = int(image.height);
    pixels->clear();
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels->push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return true;
}

TEST(HeadlessScreen, IsChosenAndHasTheDeviceSize)
{
    EXPECT_STREQ(PlatformScreenPresenterName(), "headless");
    int w = 0, h = 0;
    PlatformScreenSize(&w, &h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);
    // One step outside on either axis: x = -1, and y = 320 where the last row is 319.
    EXPECT_EQ(PlatformScreenPixel(-1, 0), CLR_INVALID);
    EXPECT_EQ(PlatformScreenPixel(0, 320), CLR_INVALID);
}

TEST(HeadlessScreen, InjectedInputArrivesInOrderFromAnyThread)
{
    // One thread injects all eight events, so their order is fixed, while the waits below may
    // start before or after it runs.
    std::thread other([] {
        PlatformScreenInjectStylusDown(10, 20);
        PlatformScreenInjectStylusMove(11, 21);
        PlatformScreenInjectStylusUp(12, 22);
        PlatformScreenInjectRightClick(5, 6);
        PlatformScreenInjectKeyDown(0x0D);
        PlatformScreenInjectKeyUp(0x0D);
        PlatformScreenInjectChar(u'\u00e9');
        PlatformScreenInjectClose();
    });
    const Event expected[] = {{kDown, 10, 20, 0, 0},     {kMove, 11, 21, 0, 0},     {kUp, 12, 22, 0, 0},
                              {kRightClick, 5, 6, 0, 0}, {kKeyDown, 0, 0, 0x0D, 0}, {kKeyUp, 0, 0, 0x0D, 0},
                              {kChar, 0, 0, 0xE9, 0},    {kClose, 0, 0, 0, 0}};
    // kind, x and y start at -1, so the zeros expected for key, char and close events show that
    // the wait really wrote them.
    for (const Event& e : expected) {
        int kind = -1, x = -1, y = -1;
        UINT key = 0;
        ASSERT_TRUE(PlatformScreenWaitInput(5000, &kind, &x, &y, &key));
        EXPECT_EQ(kind, e.kind);
        EXPECT_EQ(x, e.x);
        EXPECT_EQ(y, e.y);
        EXPECT_EQ(key, e.key);
    }
    other.join();
    // The loop has taken all eight events, so this wait has nothing to return and must last its 50
    // ms; the check allows 5 ms for timer rounding. It also shows that a caller may pass null for
    // outputs it does not want.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PlatformScreenWaitInput(50, nullptr, nullptr, nullptr, nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST(HeadlessScreen, SnapshotRoundTripsThroughPng)
{
    int w = 0, h = 0;
    PlatformScreenSize(&w, &h);
    RECT all{0, 0, w, h};
    HDC dc = PlatformScreenCreateDC(POINT{0, 0}, &all, 1);
    // Cells of 16 x 16 fill the 240 x 320 screen exactly, 15 across and 20 down. Red follows the
    // column and green the row, so shifted or swapped rows and columns show up.
    for (int y = 0; y < h; y += 16)
        for (int x = 0; x < w; x += 16) {
            RECT r{x, y, x + 16, y + 16};
            HBRUSH b = CreateSolidBrush(RGB(x, y % 256, (x * y) % 256));
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
    // The very last pixel gets three different channel values, which catches a lost last row or
    // column as well as a wrong channel order.
    SetPixel(dc, 239, 319, RGB(1, 2, 3));
    DeleteDC(dc);
    std::string path = TempPath("snapshot.png");
    ASSERT_TRUE(PlatformScreenSnapshot(path.c_str()));
    int pw = 0, ph = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(path, &pw, &ph, &pixels));
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = PlatformScreenPixel(x, y);
            // A COLORREF keeps red in its low byte, while ReadPng puts red in the high one: RGB(1,
            // 2, 3) is 0x030201 as a COLORREF and is expected as 0x010203.
            uint32_t expected = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
            // ASSERT rather than EXPECT, so that a broken snapshot stops at its first wrong pixel
            // instead of reporting up to 76,800 of them.
            ASSERT_EQ(pixels[size_t(y) * size_t(w) + size_t(x)], expected) << x << "," << y;
        }
    std::remove(path.c_str());
    EXPECT_FALSE(PlatformScreenSnapshot("/nonexistent-folder/x.png"));
    EXPECT_FALSE(PlatformScreenSnapshot(nullptr));
}

// The video renderer draws from its own thread while the UI thread paints,
// measures text and waits for input; a present asked for by the renderer
// wakes the UI thread, which shows the frame.
TEST(HeadlessScreen, TwoThreadsDrawAtOnceAndAPresentFromTheSecondWakesTheFirst)
{
    EXPECT_FALSE(PlatformScreenWaitInput(0, nullptr, nullptr, nullptr, nullptr)); // this is the UI thread now
    std::thread renderer([] {
        // The DC's origin is at (0, 100), so the blit to (0, 0) below lands on screen rows 100 to
        // 279. The main thread paints rows 0 to 99; as the areas do not overlap, the final pixels
        // do not depend on which thread runs faster.
        RECT video{0, 100, 240, 280};
        HDC dc = PlatformScreenCreateDC(POINT{0, 100}, &video, 1);
        uint16_t frame[16 * 16];
        for (uint16_t& p : frame)
            p = 0xF800;
        // Laid out like a BITMAPINFO: with BI_BITFIELDS the three colour masks follow the header
        // directly. A row of 16 two-byte pixels is 32 bytes and needs no padding.
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{{sizeof(BITMAPINFOHEADER), 16, 16, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0},
               {0xF800, 0x07E0, 0x001F}};
        for (int i = 0; i < 200; ++i)
            StretchDIBits(dc, 0, 0, 240, 180, 0, 0, 16, 16, frame, reinterpret_cast<BITMAPINFO*>(&info),
                          DIB_RGB_COLORS, SRCCOPY);
        DeleteDC(dc);
        // This may come before the main thread has started to wait or while it is waiting; the
        // test expects the wait to end early in both cases.
        PlatformScreenPresent();
    });
    RECT top{0, 0, 240, 100};
    HDC dc = PlatformScreenCreateDC(POINT{0, 0}, &top, 1);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    for (int i = 0; i < 200; ++i) {
        FillRect(dc, &top, blue);
        SIZE size{};
        GetTextExtentPoint32W(dc, u"Video Capture", 13, &size);
        ExtTextOutW(dc, 2, 2, 0, nullptr, u"Video Capture", 13, nullptr);
    }
    auto start = std::chrono::steady_clock::now();
    // The wait returns false for a wake without input and for a timeout alike, so only the elapsed
    // time tells them apart: under 5 s of the 10 s allowed means it was woken.
    EXPECT_FALSE(PlatformScreenWaitInput(10000, nullptr, nullptr, nullptr, nullptr)); // woken, no input
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    renderer.join();
    EXPECT_EQ(PlatformScreenPixel(10, 200), RGB(255, 0, 0));
    EXPECT_EQ(PlatformScreenPixel(200, 90), RGB(0, 0, 255));
    DeleteObject(blue);
    DeleteDC(dc);
}

// The "event" lines of the probe's output.
std::vector<Event> EventsOf(const std::string& output)
{
    std::vector<Event> events;
    std::istringstream in(output);
    // Reads word by word, so lines such as "presenter headless" and error messages pass by until
    // the word "event" turns up; the five numbers after it are then taken as one event.
    for (std::string word; in >> word;) {
        if (word != "event") continue;
        Event e{};
        in >> e.kind >> e.x >> e.y >> e.key >> e.ms;
        events.push_back(e);
    }
    return events;
}

// The probe's output as events; "ready" and "end" checked on the way.
std::vector<Event> RunScript(const std::string& script, std::string* output, int quietMs = 400)
{
    std::string path = TempPath("script.txt");
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before the probe starts.
    std::ofstream(path) << script;
    *output = RunCommand({SCREEN_PROBE, std::to_string(quietMs)},
                         {"CORVANE_PRESENTER=headless", "CORVANE_INPUT_SCRIPT=" + path}, 20000);
    std::remove(path.c_str());
    // RunCommand merges stderr into the output by default, so a sanitizer report from the probe
    // would appear here, as do the script errors other tests look for.
    EXPECT_EQ(output->find("Sanitizer"), std::string::npos) << *output;
    return EventsOf(*output);
}

TEST(InputScript, PlaysEveryCommandInOrderInRealTime)
{
    std::string snapshot = TempPath("scripted.png");
    std::string output;
    // The quiet spell of 5000 ms passed at the end outlasts the script's pauses, the longest being
    // the 300 ms hold, so the probe ends on "exit" and not on silence. The bytes C3 A9 are é in
    // UTF-8, expected back as the single character 0xE9.
    std::vector<Event> events = RunScript("# a comment, then a blank line\n"
                                          "\n"
                                          "wait 20\n"
                                          "tap 10 20\n"
                                          "key RETURN\n"
                                          "key q\n"
                                          "text H\xc3\xa9\n"
                                          "hold 30 40 300\n"
                                          "drag 0 0 30 30 100\n"
                                          "rclick 5 6\n"
                                          "snapshot " +
                                              snapshot +
                                              "\n"
                                              "exit\n",
                                          &output, 5000);
    // The fixed part of the sequence, up to the press that begins the drag. The comment, the blank
    // line and "wait" produce no event; how many moves the drag makes is left open and checked
    // separately.
    const Event expected[] = {
        {kDown, 10, 20, 0, 0},    {kUp, 10, 20, 0, 0},    {kKeyDown, 0, 0, 0x0D, 0}, {kKeyUp, 0, 0, 0x0D, 0},
        {kKeyDown, 0, 0, 'Q', 0}, {kKeyUp, 0, 0, 'Q', 0}, {kChar, 0, 0, 'H', 0},     {kChar, 0, 0, 0xE9, 0},
        {kDown, 30, 40, 0, 0},    {kUp, 30, 40, 0, 0},    {kDown, 0, 0, 0, 0},
    };
    // Eleven fixed events, then at least the drag's lift, the right click and the quit. Stopping
    // here on a shorter list keeps the indexing below in range.
    ASSERT_GE(events.size(), std::size(expected) + 3) << output;
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].kind) << "event " << i;
        EXPECT_EQ(events[i].x, expected[i].x) << "event " << i;
        EXPECT_EQ(events[i].y, expected[i].y) << "event " << i;
        EXPECT_EQ(events[i].key, expected[i].key) << "event " << i;
    }
    // Events 8 and 9 are the hold's press and lift. The 10 ms of slack covers rounding to whole
    // milliseconds and the delay in receiving the press.
    EXPECT_GE(events[9].ms - events[8].ms, 290) << "the hold lasts its 300 ms";
    // The drag: moves that end on its end point, then the lift there.
    size_t i = std::size(expected);
    int moves = 0;
    for (; i < events.size() && events[i].kind == kMove; ++i)
        ++moves;
    EXPECT_GE(moves, 5);
    EXPECT_EQ(events[i - 1].x, 30);
    EXPECT_EQ(events[i - 1].y, 30);
    // The lift, the right click and the quit must all follow the last move, as the checks below
    // read up to index i + 2.
    ASSERT_LT(i + 2, events.size());
    EXPECT_EQ(events[i].kind, kUp);
    EXPECT_EQ(events[i + 1].kind, kRightClick);
    EXPECT_EQ(events[i + 1].x, 5);
    EXPECT_EQ(events[i + 2].kind, kQuit);
    EXPECT_NE(output.find("end"), std::string::npos);

    // The snapshot holds the frame the probe presented.
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(snapshot, &w, &h, &pixels));
    // Pixel (x, y) is at y * w + x. The three samples are (10, 10) in the red left half, (110,
    // 110) in the green square and (200, 10) in the blue right half.
    EXPECT_EQ(pixels[10 * size_t(w) + 10], 0xFF0000u);
    EXPECT_EQ(pixels[110 * size_t(w) + 110], 0x00FF00u);
    EXPECT_EQ(pixels[10 * size_t(w) + 200], 0x0000FFu);
    std::remove(snapshot.c_str());
}

// A busy program: the probe holds its first press until the test opens the
// gate. While it holds it, the snapshot line after the press must not be
// played; once it is let go, the snapshot holds the press's drawing.
TEST(InputScript, ALineWaitsUntilTheProgramHasHandledTheInputBeforeIt)
{
    const std::string snapshot = TempPath("settled.png"), gate = TempPath("gate"), path = TempPath("settle.txt");
    // The FIFO must exist before the probe starts: its open would otherwise fail at once and the
    // press would be handled without waiting.
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    std::ofstream(path) << "down 10 20\nsnapshot " + snapshot + "\nup 10 20\nkey q\nexit\n";
    // Start rather than RunCommand, because the test has to act while the probe is still running.
    ChildProcess probe = ChildProcess::Start({SCREEN_PROBE, "20000", gate},
                                             {"CORVANE_PRESENTER=headless", "CORVANE_INPUT_SCRIPT=" + path});
    std::string output;
    // The probe prints the event before it opens the gate, so this line means that the press has
    // been received but not yet handled.
    ASSERT_TRUE(probe.ReadUntil("event 0 ", 60000, &output)) << output;
    // Something that must not happen can only be looked for a while: a short
    // look can miss a player that does not wait, never fail one that does
    // (it holds a line back for kSettleLimitMs, ten seconds).
    EXPECT_FALSE(test_support::WaitUntil([&] { return std::ifstream(snapshot).good(); },
                                         std::chrono::milliseconds(300)))
        << "the snapshot waits while the press is being handled";
    // Opening a FIFO for writing blocks until a reader opens it, so it does not matter which side
    // arrives first. No data is sent; the probe only needs its own open to return.
    const int fd = open(gate.c_str(), O_WRONLY); // lets the probe handle the press
    ASSERT_GE(fd, 0);
    close(fd);
    // Appended to what was read so far, so that EventsOf sees the whole run, including an event
    // line the first read may have cut short.
    output += probe.ReadAll(60000);
    EXPECT_EQ(probe.Wait(60000), 0) << output;
    const std::vector<Event> events = EventsOf(output);
    // Press, lift, key down, key up and quit; index 2 is therefore the key going down.
    ASSERT_GE(events.size(), 5u) << output;
    EXPECT_EQ(events[2].kind, kKeyDown);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(snapshot, &w, &h, &pixels));
    // (110, 110) lies in the square that starts out green and is painted white only after the gate
    // opens, so white proves the snapshot came after the handling.
    EXPECT_EQ(pixels[110 * size_t(w) + 110], 0xFFFFFFu) << "the snapshot shows the handled press";
    for (const std::string& file : {snapshot, gate, path}) std::remove(file.c_str());
}

TEST(InputScript, AScriptWithAnErrorIsReportedAndNotPlayed)
{
    struct Case {
        std::string script, message;
    };
    const Case cases[] = {
        {"tap 1 2\ntap 10\n", "line 2"},
        {"tap 1 2\n\n# fine so far\nfly 3 4\n", "line 4: unknown command"},
        {"key NOSUCHKEY\n", "line 1"},
        {"wait -5\n", "line 1"},
        {"text\n", "line 1"},
        // Any one line may ask for an hour at most.
        {"wait 10\ndrag 0 0 5 5 3600001\n", "line 2: 'DRAG' asks for more than an hour"},
        {"hold 1 1 99999999999999999999\n", "line 1"},
        {"tap 1 2\n\nwait 3600001\n", "line 3: 'WAIT' asks for more than an hour"},
    };
    for (const Case& c : cases) {
        std::string output;
        std::vector<Event> events = RunScript(c.script, &output);
        // Several scripts begin with valid lines, such as "tap 1 2"; no event at all means an
        // error further down keeps those from being played as well.
        EXPECT_TRUE(events.empty()) << c.script;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_NE(output.find("end"), std::string::npos);
    }
    std::string output =
        RunCommand({SCREEN_PROBE, "200"},
                   {"CORVANE_PRESENTER=headless", "CORVANE_INPUT_SCRIPT=/nonexistent/script"}, 10000);
    EXPECT_NE(output.find("cannot read"), std::string::npos) << output;
}

// The probe's peak resident memory once it has played its first stylus move
// of the script; kills it then.
long PeakKilobytesAtFirstMove(const std::string& script)
{
    std::string path = TempPath("long-drags.txt");
    std::ofstream(path) << script;
    ChildProcess probe = ChildProcess::Start({SCREEN_PROBE, "20000"},
                                             {"CORVANE_PRESENTER=headless", "CORVANE_INPUT_SCRIPT=" + path});
    std::string output;
    bool moved = probe.ReadUntil("event 1 ", 20000, &output);
    long peak = -1;
    // Read while the probe is alive: once a process has exited, its status file no longer lists
    // memory figures, so this must come before Kill.
    std::ifstream status("/proc/" + std::to_string(probe.pid) + "/status");
    // Without a move the loop is skipped and peak stays -1. VmHWM is the peak resident size: for
    // "VmHWM:    5120 kB" the text after the six-character label gives 5120, as atol skips the
    // blanks and stops at the unit.
    for (std::string line; moved && std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    probe.Kill();
    probe.Wait(5000);
    std::remove(path.c_str());
    // Checked only after the probe is gone and the file removed, so a failure leaves neither
    // behind.
    EXPECT_TRUE(moved) << output;
    return peak;
}

// A drag's moves are made as it is played: a script of many hour-long drags
// takes no more memory than one of a single short drag.
TEST(InputScript, LongDragsCostNoMemoryBeyondTheirText)
{
    // 400 lines of 25 bytes, 10,000 bytes of text asking for 400 hours of dragging. The probe is
    // killed at the first move, so none of that time is spent.
    std::string drags;
    for (int i = 0; i < 400; ++i)
        drags += "drag 0 0 200 300 3600000\n";
    const long one = PeakKilobytesAtFirstMove("drag 0 0 200 300 1000\n");
    const long many = PeakKilobytesAtFirstMove(drags);
    // A failed measurement is -1, which would make the difference below meaningless.
    ASSERT_GT(one, 0);
    ASSERT_GT(many, 0);
    // The limit is 4 MB, far more than the 10 kB of script text, which leaves room for ordinary
    // variation between two runs.
    EXPECT_LT(many - one, 4 * 1024) << "kB at the first move: " << one << " for one drag, " << many << " for "
                                    << drags.size() << " bytes of drags";
}

TEST(InputScript, KeyNamesAndNumbersMapToVirtualKeys)
{
    std::string output;
    std::vector<Event> events = RunScript(
        "key ESC\nkey up\nkey DOWN\nkey left\nkey RIGHT\nkey BACK\nkey TAB\nkey 7\nkey 0x41\nkey F1\n",
        &output);
    // Names work in either case, a single digit or letter stands for its own character code ('7'
    // is 0x37), and a 0x number is taken as the code itself.
    const unsigned expected[] = {0x1B, 0x26, 0x28, 0x25, 0x27, 0x08, 0x09, '7', 0x41, 0x70};
    // Each key line gives a down and an up, so key i owns events 2i and 2i + 1. The script has no
    // "exit"; the probe ends after its quiet spell.
    ASSERT_EQ(events.size(), 2 * std::size(expected)) << output;
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(events[2 * i].kind, kKeyDown);
        EXPECT_EQ(events[2 * i].key, expected[i]) << i;
        EXPECT_EQ(events[2 * i + 1].kind, kKeyUp);
    }
}

TEST(InputScript, AnUnknownPresenterFallsBackToHeadlessAndSaysSo)
{
    // The probe prints the name of the presenter actually running, not the one asked for, so the
    // fallback shows in its first line of output as well as in the message.
    std::string output = RunCommand({SCREEN_PROBE, "50"}, {"CORVANE_PRESENTER=teletype"}, 10000);
    EXPECT_NE(output.find("presenter headless"), std::string::npos) << output;
    EXPECT_NE(output.find("unknown presenter"), std::string::npos) << output;
    // No display at all: the SDL2 window cannot open, the screen runs headless.
    output = RunCommand({SCREEN_PROBE, "50"},
                        {"CORVANE_PRESENTER=sdl", "DISPLAY=:9999", "SDL_VIDEODRIVER=x11"}, 10000);
    EXPECT_NE(output.find("presenter headless"), std::string::npos) << output;
    EXPECT_NE(output.find("running headless"), std::string::npos) << output;
}

} // namespace
