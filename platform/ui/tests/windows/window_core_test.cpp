// Windows, messages, painting, input and activation on the headless screen.
#include "test_util.h"

#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace wintest;

namespace {

// Recorder's log and hook are shared by all tests, so SetUp resets both. Make remembers each
// window for TearDown to destroy, even when a failed ASSERT ends the test early.
class WindowCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::log.clear();
        Recorder::hook = nullptr;
    }
    void TearDown() override
    {
        // Some handles may already be dead: the test destroyed the window, it went with its
        // parent, or creation failed and Make stored null.
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        // The hook is still installed here although the test body has returned, so a hook that
        // captures locals by reference must touch them only for messages that teardown does not
        // raise.
        Pump();
        Recorder::hook = nullptr;
    }
    HWND Make(LPCWSTR cls, LPCWSTR title, DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
              void* param = nullptr, UINT_PTR id = 0)
    {
        // The id travels in the menu parameter, which CreateWindowExW takes as the control id of a
        // WS_CHILD window.
        HWND hwnd = CreateWindowExW(0, cls, title, style, x, y, w, h, parent, HMENU(id), nullptr, param);
        made_.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> made_;
};

TEST_F(WindowCore, DefaultWindowGetsTheWorkAreaAndItsCreationParameter)
{
    int object = 0;
    void* seen = nullptr;
    // A hook that leaves its bool unset only watches; the recorder carries on with its usual
    // handling, so creation completes.
    Recorder::hook = [&](HWND, UINT m, WPARAM, LPARAM l, bool*) -> LRESULT {
        if (m == WM_CREATE) seen = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
        return 0;
    };
    LPCWSTR cls = RecorderClass(u"CoreDefault", RGB(255, 255, 255), 0, 4);
    HWND hwnd = Make(cls, u"Main", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, &object);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(seen, &object);
    RECT r;
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.left, 0);
    // The default rectangle leaves out the 26 pixel top bar, so the client height checked below is
    // 320 - 26 = 294.
    EXPECT_EQ(r.top, 26);
    EXPECT_EQ(r.right, 240);
    EXPECT_EQ(r.bottom, 320);
    // The device's 4 extra bytes still hold a pointer at index 0.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, 0, LONG_PTR(&object)), 0);
    // Setting returned 0 because the extra bytes start zeroed. The full 8 byte pointer comes back
    // although the class asked for only 4 bytes.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 0), LONG_PTR(&object));
    // WM_NCCREATE, WM_CREATE, then WM_SIZE with the client size.
    auto messages = Recorder::Messages(hwnd);
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], UINT(WM_NCCREATE));
    EXPECT_EQ(messages[1], UINT(WM_CREATE));
    const Received* size = Recorder::Last(hwnd, WM_SIZE);
    ASSERT_TRUE(size);
    EXPECT_EQ(LOWORD(size->lParam), 240);
    EXPECT_EQ(HIWORD(size->lParam), 294);
}

TEST_F(WindowCore, WindowLongsRefuseTruncatedPointersAndBadOffsets)
{
    HWND hwnd = Make(RecorderClass(u"CoreLongs", RGB(1, 2, 3), 0, 8), u"", 0, 0, 30, 50, 50);
    ASSERT_TRUE(hwnd);
    // Zero is also a legitimate stored value, so only the last error tells a refusal apart;
    // clearing it first keeps an old code from passing the check.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
    // A 32-bit value cannot hold a procedure address, so writing is refused like reading, and the
    // pointer-sized read shows that 1234 was not stored.
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_WNDPROC, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_WNDPROC), LONG_PTR(&Recorder::Proc));
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 4), 0);  // 4 + 8 > 8 extra bytes
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
    // Offset 4 works for the 32-bit call because 4 + 4 = 8 just fits the extra bytes. The 0
    // returned is the previous content.
    EXPECT_EQ(SetWindowLongW(hwnd, 4, -7), 0);
    EXPECT_EQ(GetWindowLongW(hwnd, 4), -7);
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_USERDATA), 42);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(WindowCore, ReplacedProcedureSeesMessagesFirstAndChainsToTheOld)
{
    HWND hwnd = Make(RecorderClass(u"CoreSubclass", RGB(1, 2, 3)), u"", 0, 0, 30, 50, 50);
    // Static because the replacement must convert to a plain function pointer, which a capturing
    // lambda cannot do. The counter is reset by hand so that a repeated run in one process starts
    // at 0.
    static WNDPROC old;
    static int eaten;
    eaten = 0;
    // old is assigned only once the call returns, so the replacement must not receive a message
    // before then.
    old = WNDPROC(SetWindowLongPtrW(hwnd, GWL_WNDPROC, LONG_PTR(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_KEYDOWN) {
            ++eaten;
            // Returning without CallWindowProcW keeps the key out of the recorder's log, which the
            // last check relies on.
            return -2;
        }
        return CallWindowProcW(old, h, m, w, l);
    })));
    ASSERT_EQ(old, &Recorder::Proc);
    Recorder::log.clear();
    EXPECT_EQ(SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0), -2);
    SendMessageW(hwnd, WM_USER + 5, 1, 2);
    EXPECT_EQ(eaten, 1);
    EXPECT_EQ(Recorder::Messages(hwnd), std::vector<UINT>{WM_USER + 5});
}

TEST_F(WindowCore, DestroyWindowSendsDestroyParentFirstAndLeavesStaleHandles)
{
    LPCWSTR cls = RecorderClass(u"CoreDestroy", RGB(9, 9, 9));
    HWND parent = Make(cls, u"P", WS_VISIBLE, 0, 30, 100, 100);
    HWND child = Make(cls, u"C", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, parent, nullptr, 7);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    Recorder::log.clear();
    PostMessageW(child, WM_USER + 9, 0, 0);  // still queued when the window goes
    ASSERT_TRUE(DestroyWindow(parent));
    Pump();
    // Pump ran after the destruction, so a count of 0 means the queued message was dropped, not
    // that it is still waiting.
    EXPECT_EQ(Recorder::Count(child, WM_USER + 9), 0);
    std::vector<Received> destroys;
    // The log holds the messages of both windows in arrival order, so filtering it shows which was
    // told first.
    for (const auto& r : Recorder::log)
        if (r.message == WM_DESTROY) destroys.push_back(r);
    ASSERT_EQ(destroys.size(), 2u);
    EXPECT_EQ(destroys[0].hwnd, parent);
    EXPECT_EQ(destroys[1].hwnd, child);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));

    // Every call on a stale handle fails as published and nothing crashes.
    RECT r;
    POINT p{1, 1};
    WCHAR text[8];
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(child, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessageW(parent, WM_USER, 0, 0), 0);
    EXPECT_FALSE(GetWindowRect(parent, &r));
    EXPECT_FALSE(GetClientRect(child, &r));
    EXPECT_FALSE(ClientToScreen(parent, &p));
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
    EXPECT_FALSE(MoveWindow(parent, 0, 0, 1, 1, TRUE));
    EXPECT_FALSE(InvalidateRect(child, nullptr, TRUE));
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetWindowTextW(parent, text, 8), 0);
    EXPECT_EQ(GetWindowLongPtrW(child, 0), 0);
    EXPECT_EQ(SetTimer(parent, 1, 10, nullptr), 0u);
    EXPECT_EQ(GetDC(parent), nullptr);
    EXPECT_FALSE(SetForegroundWindow(parent));
    EXPECT_EQ(SetFocus(child), nullptr);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(HWND(uintptr_t(0x12345670))));
}

TEST_F(WindowCore, PostedMessagesFromOtherThreadsArriveInOrder)
{
    HWND hwnd = Make(RecorderClass(u"CorePost", RGB(9, 9, 9)), u"", 0, 0, 30, 10, 10);
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([=] {
            for (int i = 0; i < kPerThread; ++i) PostMessageW(hwnd, WM_USER + 1, WPARAM(t), LPARAM(i));
        });
    // The index expected next from each sender. Order holds only within one sender: after index 4
    // from thread 2, its next message must carry 5, while messages of the other threads may fall
    // in between.
    std::vector<int> next(4, 0);
    int received = 0;
    bool ordered = true;
    MSG msg;
    while (received < 4 * kPerThread && GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message != WM_USER + 1) {
            DispatchMessageW(&msg);
            continue;
        }
        ordered = ordered && msg.lParam == next[msg.wParam];
        next[msg.wParam] = int(msg.lParam) + 1;
        ++received;
    }
    // Joined only after the loop, so that receiving overlaps with posting.
    for (auto& t : threads) t.join();
    EXPECT_EQ(received, 4 * kPerThread);
    EXPECT_TRUE(ordered);
}

TEST_F(WindowCore, SendFromAnotherThreadRunsOnTheOwnerThread)
{
    HWND hwnd = Make(RecorderClass(u"CoreSend", RGB(9, 9, 9)), u"", 0, 0, 30, 10, 10);
    std::thread::id owner = std::this_thread::get_id(), ranOn;
    Recorder::hook = [&](HWND, UINT m, WPARAM w, LPARAM, bool* handled) -> LRESULT {
        if (m != WM_USER + 2) return 0;
        *handled = true;
        ranOn = std::this_thread::get_id();
        return LRESULT(w * 2);
    };
    // 0 stands for no answer yet, which works because the handler's answer is 21 * 2 = 42.
    std::atomic<LRESULT> result{0};
    std::thread sender([&] { result = SendMessageW(hwnd, WM_USER + 2, 21, 0); });
    // The sender blocks until this thread handles its message, so pumping must come before join;
    // the other way round both would wait forever.
    EXPECT_TRUE(PumpUntil([&] { return result.load() != 0; }));
    sender.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(ranOn, owner);
}

TEST_F(WindowCore, SendToAWindowDestroyedMeanwhileReturnsZero)
{
    HWND hwnd = Make(RecorderClass(u"CoreSendGone", RGB(9, 9, 9)), u"", 0, 0, 30, 10, 10);
    std::atomic<bool> done{false};
    // Starts at -1 so that the 0 checked at the end must come from SendMessageW.
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] {
        result = SendMessageW(hwnd, WM_USER + 3, 0, 0);
        done = true;
    });
    // The send is queued but never handled: the window goes first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Nothing is pumped before this, so join can return only because destruction releases the
    // waiting sender. A sender slower than the sleep meets a stale handle and gets 0 as well.
    DestroyWindow(hwnd);
    sender.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(result.load(), 0);
}

TEST_F(WindowCore, QuitEndsTheLoopWithItsCode)
{
    PostQuitMessage(17);
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT but still fills msg, which is where the exit code is read
    // from.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 17u);
    // The first read must take the quit out of the queue; a second one would end the next loop
    // that runs.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(WindowCore, TimersFireUntilKilled)
{
    HWND hwnd = Make(RecorderClass(u"CoreTimer", RGB(9, 9, 9)), u"", 0, 0, 30, 10, 10);
    ASSERT_EQ(SetTimer(hwnd, 5, 10, nullptr), 5u);
    // Two ticks show that the timer repeats rather than firing once.
    EXPECT_TRUE(PumpUntil([&] { return Recorder::Count(hwnd, WM_TIMER) >= 2; }));
    EXPECT_EQ(Recorder::Last(hwnd, WM_TIMER)->wParam, 5u);
    EXPECT_TRUE(KillTimer(hwnd, 5));
    EXPECT_FALSE(KillTimer(hwnd, 5));
    // Counted after the kill, so earlier ticks do not matter. The 50 ms that follow would cover
    // about five periods.
    int fired = Recorder::Count(hwnd, WM_TIMER);
    PumpFor(50);
    EXPECT_EQ(Recorder::Count(hwnd, WM_TIMER), fired);
}

TEST_F(WindowCore, PaintingErasesWithTheClassBrushInsideTheVisibleRegion)
{
    HWND below = Make(RecorderClass(u"CoreRed", RGB(255, 0, 0)), u"Below", WS_VISIBLE, 0, 26, 240, 294);
    HWND above = Make(RecorderClass(u"CoreBlue", RGB(0, 0, 255)), u"Above", WS_VISIBLE, 100, 100, 50, 50);
    ASSERT_TRUE(below && above);
    Pump();
    EXPECT_EQ(Pixel(10, 50), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(120, 120), RGB(0, 0, 255));
    // Repainting the window below leaves the one above alone.
    InvalidateRect(below, nullptr, TRUE);
    Pump();
    EXPECT_EQ(Pixel(120, 120), RGB(0, 0, 255));
    // Column 99 is the last one left of the blue window, so the repaint must reach right up to its
    // edge.
    EXPECT_EQ(Pixel(99, 120), RGB(255, 0, 0));
    // Moving the top window away exposes the window below.
    MoveWindow(above, 0, 200, 50, 50, TRUE);
    Pump();
    // The test invalidates nothing here: the move itself must mark both the uncovered area and the
    // new place for painting.
    EXPECT_EQ(Pixel(120, 120), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(10, 210), RGB(0, 0, 255));
    // The top bar shows above every window.
    EXPECT_NE(Pixel(2, 2), RGB(255, 0, 0));
    DestroyWindow(above);
    Pump();
    EXPECT_EQ(Pixel(10, 210), RGB(255, 0, 0));
}

TEST_F(WindowCore, BeginPaintClipsToTheInvalidArea)
{
    // The window paints green over far more than its invalid area.
    static RECT painted;
    static bool green;
    green = false;
    Recorder::hook = [](HWND h, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        // While green is off the class brush paints the window white, so a green pixel can come
        // only from the second paint.
        if (m != WM_PAINT || !green) return 0;
        *handled = true;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        painted = ps.rcPaint;
        // Reaches past the client area on every side, so missing clipping would show as green
        // outside the invalid square.
        RECT all{-100, -100, 1000, 1000};
        HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(h, &ps);
        return 0;
    };
    HWND hwnd = Make(RecorderClass(u"CoreClip", RGB(255, 255, 255)), u"", WS_VISIBLE, 0, 26, 240, 294);
    Pump();
    EXPECT_EQ(Pixel(100, 100), RGB(255, 255, 255));
    green = true;
    RECT part{10, 10, 20, 20};
    InvalidateRect(hwnd, &part, FALSE);
    Pump();
    EXPECT_EQ(painted.left, 10);
    EXPECT_EQ(painted.bottom, 20);
    // The invalid square is in client coordinates and Pixel takes screen ones: client (15, 15) is
    // screen (15, 41). Client (25, 25) lies past the square's edge at 20 and stays white.
    EXPECT_EQ(Pixel(15, 26 + 15), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(25, 26 + 25), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(15, 20), Pixel(200, 20));  // the top bar is untouched
}

TEST_F(WindowCore, StylusMessagesCarryClientCoordinatesAndFollowCapture)
{
    LPCWSTR cls = RecorderClass(u"CoreStylus", RGB(200, 200, 200), CS_DBLCLKS);
    HWND a = Make(cls, u"A", WS_VISIBLE, 0, 26, 240, 294);
    HWND b = Make(cls, u"B", WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, a);
    Pump();
    Recorder::log.clear();
    // The child's origin on the screen is (100, 126), so a press at (110, 146) lies 10 right of it
    // and 20 below, the values checked in lParam.
    PlatformScreenInjectStylusDown(110, 26 + 120);
    EXPECT_TRUE(PumpUntil([&] { return Recorder::Count(b, WM_LBUTTONDOWN) == 1; }));
    const Received* down = Recorder::Last(b, WM_LBUTTONDOWN);
    EXPECT_EQ(LOWORD(down->lParam), 10);
    EXPECT_EQ(HIWORD(down->lParam), 20);
    EXPECT_EQ(down->wParam, WPARAM(MK_LBUTTON));
    // With capture on the parent, a move over the child goes to the parent.
    SetCapture(a);
    // Screen (120, 156) is still over the child, so only the capture sends these events to the
    // parent, with x counted from the parent's edge.
    PlatformScreenInjectStylusMove(120, 26 + 130);
    PlatformScreenInjectStylusUp(120, 26 + 130);
    EXPECT_TRUE(PumpUntil([&] { return Recorder::Count(a, WM_LBUTTONUP) == 1; }));
    EXPECT_EQ(Recorder::Last(a, WM_MOUSEMOVE)->wParam, WPARAM(MK_LBUTTON));
    EXPECT_EQ(LOWORD(Recorder::Last(a, WM_MOUSEMOVE)->lParam), 120);
    EXPECT_EQ(Recorder::Count(b, WM_MOUSEMOVE), 0);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    // Two quick taps on a CS_DBLCLKS window: the second press is a double tap.
    Recorder::log.clear();
    // Both taps miss the child and land one pixel apart, so a double tap does not need the exact
    // same spot.
    Tap(20, 60);
    Tap(21, 61);
    EXPECT_TRUE(PumpUntil([&] { return Recorder::Count(a, WM_LBUTTONDBLCLK) == 1; }));
    EXPECT_EQ(Recorder::Count(a, WM_LBUTTONDOWN), 1);
}

TEST_F(WindowCore, KeysGoToTheFocusWindowAndEnterBecomesACharacter)
{
    LPCWSTR cls = RecorderClass(u"CoreKeys", RGB(200, 200, 200));
    HWND a = Make(cls, u"A", WS_VISIBLE, 0, 26, 240, 294);
    HWND b = Make(cls, u"B", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, a);
    SetFocus(b);
    EXPECT_EQ(GetFocus(), b);
    // Messages from creation, focus and painting are drained and cleared first, because the log is
    // compared with an exact list below.
    Pump();
    Recorder::log.clear();
    // Return yields a WM_KEYDOWN and a WM_CHAR, the injected character a WM_CHAR alone: two
    // characters but one key press.
    PlatformScreenInjectKeyDown(VK_RETURN);
    PlatformScreenInjectChar(u'x');
    EXPECT_TRUE(PumpUntil([&] { return Recorder::Count(b, WM_CHAR) == 2; }));
    EXPECT_EQ(Recorder::Messages(b), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_CHAR}));
    EXPECT_EQ(Recorder::Count(a, WM_KEYDOWN), 0);
}

TEST_F(WindowCore, ActivationFollowsTheForegroundAndItsLastPopup)
{
    LPCWSTR cls = RecorderClass(u"CoreActivate", RGB(200, 200, 200));
    HWND one = Make(cls, u"One", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    HWND two = Make(cls, u"Two", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    EXPECT_EQ(GetForegroundWindow(), two);
    // For a WS_POPUP window the parent argument names the owner: the popup stays top-level and is
    // not contained in the first window.
    HWND popup = Make(cls, u"Popup", WS_POPUP | WS_VISIBLE, 20, 60, 100, 100, one);
    EXPECT_EQ(GetForegroundWindow(), popup);
    SetForegroundWindow(two);
    Recorder::log.clear();
    // The low bit brings the owner's popup along: the popup becomes active.
    ASSERT_TRUE(SetForegroundWindow(HWND(uintptr_t(one) | 1)));
    EXPECT_EQ(GetForegroundWindow(), popup);
    const Received* off = Recorder::Last(two, WM_ACTIVATE);
    ASSERT_TRUE(off);
    EXPECT_EQ(LOWORD(off->wParam), WA_INACTIVE);
    const Received* on = Recorder::Last(popup, WM_ACTIVATE);
    ASSERT_TRUE(on);
    EXPECT_EQ(LOWORD(on->wParam), WA_ACTIVE);
    Pump();
    EXPECT_EQ(Pixel(50, 100), RGB(200, 200, 200));
    // Without the low bit the window itself comes forward, although its popup is visible.
    SetForegroundWindow(one);
    EXPECT_EQ(GetForegroundWindow(), one);
    // Destroying the foreground window activates the next one.
    DestroyWindow(one);
    // The popup goes with its owner, so it cannot take over the foreground.
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(GetForegroundWindow(), two);
}

// Closed windows need not quit (the recorder's do not): the close itself
// quits the loop once the windows have had their WM_CLOSE.
TEST_F(WindowCore, CloseFromThePresenterClosesTheTopLevelWindowsThenQuits)
{
    LPCWSTR cls = RecorderClass(u"CoreClose", RGB(200, 200, 200));
    // Two top-level windows, to show that the close is not limited to the foreground one.
    HWND a = Make(cls, u"A", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    HWND b = Make(cls, u"B", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    PlatformScreenInjectClose();
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
}

TEST_F(WindowCore, TextIsTruncatedToTheBuffer)
{
    HWND hwnd = Make(RecorderClass(u"CoreText", RGB(1, 1, 1)), u"Hello world", 0, 0, 30, 10, 10);
    // Six units hold five characters and the terminator, so the 11 character title is cut to its
    // first word, and the returned 5 leaves the terminator out.
    WCHAR buffer[6];
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, 6), 5);
    EXPECT_EQ(std::u16string(buffer), u"Hello");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 11);
    EXPECT_TRUE(SetWindowTextW(hwnd, u"x"));
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, 6), 1);
    EXPECT_EQ(GetWindowTextW(hwnd, nullptr, 6), 0);
    // The window's title is now a lower-case x, so this match shows that case is ignored.
    EXPECT_EQ(FindWindowW(u"CoreText", u"X"), hwnd);
    EXPECT_EQ(FindWindowW(u"CoreText", u"nope"), nullptr);
}

}  // namespace
