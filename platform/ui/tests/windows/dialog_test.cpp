// Dialogs from templates, the controls, message boxes and the file dialogs,
// driven by injected input while their modal loops run.
#include "test_util.h"

#include <platform/commdlg.h>
#include <platform/resources.h>
#include <platform/shell.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace wintest;
namespace fs = std::filesystem;

namespace {

// Modal calls block the test, so input or a timed step is queued first and the dialog's own loop
// delivers it. What the dialog showed is recorded in locals, statics or g_run while it is up, and
// checked after the call returns. The Dialogs fixture gives each test a visible owner window, and
// FileDialogs adds a temporary folder with known files. The timed steps share a single slot, so a
// new one may be scheduled only once the previous one has started.
const HINSTANCE kModule = HINSTANCE(uintptr_t(0x7170));

// Works in screen coordinates, which is what the stylus injection takes. The window must exist,
// because r gets its values only from GetWindowRect.
POINT Center(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void TapCenter(HWND hwnd)
{
    POINT p = Center(hwnd);
    Tap(p.x, p.y);
}

// The characters name no window and go to whatever has the focus when the loop handles them, so
// the focus must be settled by then.
void Type(const std::u16string& text)
{
    for (char16_t c : text) PlatformScreenInjectChar(c);
}

// The viewer's Select dialog (resource 129), in dialog units.
PlatformDialogTemplate SelectTemplate()
{
    PlatformDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_FIXEDSYS, 0, 0, 156, 124, u"Select", 8,
                             u"MS Shell Dlg");
    DWORD child = WS_CHILD | WS_VISIBLE;
    // The numbers 0x0080 to 0x0083 used in these templates are the predefined class ordinals:
    // button, edit, static and list box.
    t.AddItem(child | SS_LEFT, 7, 7, 142, 8, 1003, 0x0082, u"Static");
    // LBS_SORT makes the list choose each row itself, and without LBS_NOTIFY the dialog would get
    // no selection or double-click notifications.
    t.AddItem(child | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_SORT | LBS_NOTIFY, 7, 17, 142,
              81, 1002, 0x0083, u"");
    t.AddItem(child | BS_PUSHBUTTON | WS_TABSTOP, 23, 103, 36, 14, 2, 0x0080, u"Cancel");
    t.AddItem(child | BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 103, 36, 14, 1001, 0x0080, u"Next");
    return t;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder's log and hook are static, so they would otherwise carry over from an
        // earlier test.
        Recorder::log.clear();
        Recorder::hook = nullptr;
        owner_ = CreateWindowExW(0, RecorderClass(u"DialogOwner", RGB(255, 255, 255)), u"owner", WS_VISIBLE,
                                 CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, kModule, nullptr);
        // Handles the messages of creation now, so that they don't mix with those a test causes.
        Pump();
    }
    void TearDown() override
    {
        DestroyWindow(owner_);
        Pump();
    }
    HWND owner_ = nullptr;
};

// What the Select dialog's procedure saw.
struct SelectRun {
    HWND owner;
    std::vector<WPARAM> keys;
    std::vector<int> selChanges;
    bool ownerDisabled = false;
    // promptUnits starts as the template's rectangle for the prompt in dialog units: 7 + 142 = 149
    // and 7 + 8 = 15. SelectProc converts it to pixels in place.
    RECT dialog{}, prompt{}, promptUnits{7, 7, 149, 15};
    std::u16string chosenText;
    // The items carry 0 to 3, so -1 shows that none was chosen.
    LPARAM chosenData = -1;
    LRESULT resetAnswer = 0;
    WNDPROC listProc = nullptr;
};
// The way for the two callbacks below to reach the test's local SelectRun. It must be set before
// the dialog opens, and the run must outlive the dialog.
SelectRun* g_run;

// The viewer's key hook: every key-down goes to the dialog as WM_VKEYTOITEM
// and is eaten when the dialog answers -2.
LRESULT CALLBACK ListKeyHook(HWND list, UINT m, WPARAM w, LPARAM l)
{
    // Returning here keeps the key from the list's own procedure, so the arrow key can't move the
    // selection.
    if (m == WM_KEYDOWN && SendMessageW(GetParent(list), WM_VKEYTOITEM, w, LPARAM(list)) == -2) return -2;
    return CallWindowProcW(g_run->listProc, list, m, w, l);
}

// Fills the list and queues the input on WM_INITDIALOG, then records what that input causes, until
// the double tap ends the dialog.
INT_PTR CALLBACK SelectProc(HWND dlg, UINT m, WPARAM w, LPARAM l)
{
    SelectRun& run = *g_run;
    switch (m) {
    case WM_INITDIALOG: {
        EXPECT_EQ(l, LPARAM(0x77));
        SHINITDLGINFO init{SHIDIM_FLAGS, dlg, 0x2D};
        SHInitDialog(&init);
        HWND list = GetDlgItem(dlg, 1002);
        // The old procedure is kept because ListKeyHook passes on to it everything that is not
        // eaten.
        run.listProc = WNDPROC(SetWindowLongPtrW(list, GWL_WNDPROC, LONG_PTR(ListKeyHook)));
        SetDlgItemTextW(dlg, 1003, u"Select filter");
        run.resetAnswer = SendMessageW(list, LB_RESETCONTENT, 0, 0);
        const char16_t* names[] = {u"beta", u"Gamma", u"alpha", u"Beta2"};
        for (int i = 0; i < 4; ++i) {
            LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, LPARAM(names[i]));
            // The data must go to the row the list returned, not to i. The four additions land on
            // rows 0, 1, 0 and 2, and the data moves with its item, so rows 0 to 3 end up holding
            // 2, 0, 3 and 1.
            SendMessageW(list, LB_SETITEMDATA, WPARAM(at), i);
        }
        // Measured after SHInitDialog, which may resize the dialog, and kept because the windows
        // are gone when the test makes its checks.
        GetWindowRect(dlg, &run.dialog);
        GetWindowRect(GetDlgItem(dlg, 1003), &run.prompt);
        MapDialogRect(dlg, &run.promptUnits);
        // A key-down (eaten), a tap on the second row, a double tap on the third.
        RECT r;
        GetWindowRect(list, &r);
        int h = int(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        PlatformScreenInjectKeyDown(VK_DOWN);
        // Skips the 1-pixel border and one whole row, then goes half a row down: with rows of 12
        // pixels that is 1 + 12 + 6 = 19 below the top, the middle of row 1.
        Tap(r.left + 20, r.top + 1 + h + h / 2);
        // The first of these two taps selects row 2 and reports a selection change. The second, at
        // the same point, makes it a double tap.
        Tap(r.left + 20, r.top + 1 + 2 * h + h / 2);
        Tap(r.left + 20, r.top + 1 + 2 * h + h / 2);
        // TRUE lets the dialog give the focus to its first tab stop, the list, which is where the
        // queued key must arrive.
        return TRUE;
    }
    // The low word is the key. The answer is returned directly, as this message allows, and
    // ListKeyHook compares it with -2.
    case WM_VKEYTOITEM: run.keys.push_back(LOWORD(w)); return -2;
    case WM_COMMAND:
        if (LOWORD(w) == 1002 && HIWORD(w) == LBN_SELCHANGE) {
            run.selChanges.push_back(int(SendDlgItemMessageW(dlg, 1002, LB_GETCURSEL, 0, 0)));
            // Must be read while the dialog is up, since the owner is enabled again by the time
            // the call returns.
            run.ownerDisabled = !IsWindowEnabled(run.owner);
        }
        if (LOWORD(w) == 1002 && HIWORD(w) == LBN_DBLCLK) {
            LRESULT sel = SendDlgItemMessageW(dlg, 1002, LB_GETCURSEL, 0, 0);
            WCHAR text[32];
            SendDlgItemMessageW(dlg, 1002, LB_GETTEXT, WPARAM(sel), LPARAM(text));
            run.chosenText = text;
            run.chosenData = SendDlgItemMessageW(dlg, 1002, LB_GETITEMDATA, WPARAM(sel), 0);
            // Ends with the Next button's id, so the test can tell a choice from a cancel, which
            // would give 2.
            EndDialog(dlg, 1001);
        }
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) EndDialog(dlg, LOWORD(w));
        return TRUE;
    default: return FALSE;
    }
}

TEST_F(Dialogs, SelectDialogSortsWithoutCaseEatsKeysAndTakesADoubleTap)
{
    PlatformDialogTemplate t = SelectTemplate();
    // The module and the number 129 are the key under which DialogBoxParamW finds the template
    // below.
    ASSERT_TRUE(PlatformRegisterResource(kModule, RT_DIALOG, 129, t.Data(), t.Size()));
    SelectRun run;
    run.owner = owner_;
    g_run = &run;
    INT_PTR result = DialogBoxParamW(kModule, MAKEINTRESOURCEW(129), owner_, SelectProc, 0x77);
    EXPECT_EQ(result, 1001);
    EXPECT_EQ(run.resetAnswer, 1);
    EXPECT_EQ(run.keys, std::vector<WPARAM>{VK_DOWN});
    // Sorted: alpha, beta, Beta2, Gamma; the key moved nothing, the taps chose rows 1 and 2.
    EXPECT_EQ(run.selChanges, (std::vector<int>{1, 2}));
    EXPECT_EQ(run.chosenText, u"Beta2");
    // Beta2 was added last, with i = 3, so this shows that the data followed its item through the
    // sorting.
    EXPECT_EQ(run.chosenData, 3);
    EXPECT_TRUE(run.ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(GetForegroundWindow(), owner_);
    // Full screen under the top bar, above the empty menu bar.
    EXPECT_EQ(run.dialog.top, 26);
    EXPECT_EQ(run.dialog.bottom, 294);
    EXPECT_EQ(run.dialog.right, 240);
    // The prompt's place is compared relative to the dialog, because the dialog itself starts
    // below the top bar.
    EXPECT_EQ(run.prompt.left - run.dialog.left, run.promptUnits.left);
    EXPECT_EQ(run.prompt.bottom - run.prompt.top, run.promptUnits.bottom - run.promptUnits.top);
    // Nothing is registered under 4242, so the call fails. Had the procedure been started, its
    // check for 0x77 would fail too, as 0 is passed here.
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(4242), owner_, SelectProc, 0), -1);
}

TEST_F(Dialogs, DoneButtonInTheTopBarSendsIdok)
{
    // Static because the procedure must be a plain function pointer, which a lambda can become
    // only if it captures nothing.
    static bool sawDone;
    sawDone = false;
    PlatformDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 100, 60, u"Done", 8, u"Tahoma");
    auto proc = +[](HWND dlg, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            SHINITDLGINFO init{SHIDIM_FLAGS, dlg, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU};
            SHInitDialog(&init);
            // The delay gives the dialog time to paint. The pixels are read before the tap, since
            // the tap closes it.
            Later(100, [] {
                // The first point lies in the top bar, which ends at 26, and the second in the
                // menu bar, which begins at 294.
                sawDone = Pixel(200, 3) == RGB(255, 255, 255) && Pixel(120, 310) == RGB(8, 36, 107);
                Tap(218, 13);
            });
            return TRUE;
        }
        // Whatever id arrives becomes the result, so IDOK below proves which command the button
        // sent.
        if (m == WM_COMMAND) EndDialog(dlg, LOWORD(w));
        return m == WM_COMMAND;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, t.Data(), owner_, proc, 0), IDOK);
    EXPECT_TRUE(sawDone);
}

// A static text paints its whole rectangle: a dialog opened over another's
// text must not show the old letters around its own (the dialog's background
// stops at its children).
TEST_F(Dialogs, StaticTextCoversWhatWasUnderIt)
{
    static COLORREF under;
    // Red is the colour that would show through if the static text left part of its rectangle
    // unpainted.
    HWND red = CreateWindowExW(0, RecorderClass(u"RedOwner", RGB(200, 0, 0)), u"red", WS_VISIBLE, CW_USEDEFAULT, 0,
                               CW_USEDEFAULT, 0, nullptr, nullptr, kModule, nullptr);
    Pump();
    PlatformDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 156, 124, u"Static", 8, u"Tahoma");
    t.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 142, 8, 1003, 0x0082, u"x");
    auto proc = +[](HWND dlg, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            SHINITDLGINFO init{SHIDIM_FLAGS, dlg, SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU};
            SHInitDialog(&init);
            // The handle is captured by value, because the step runs after this call of the
            // procedure has returned.
            Later(100, [dlg] {
                RECT r;
                GetWindowRect(GetDlgItem(dlg, 1003), &r);
                // The text is a single x at the left, so a point 3 pixels from the right edge
                // holds background and no letter.
                under = Pixel(r.right - 3, (r.top + r.bottom) / 2);
                EndDialog(dlg, IDOK);
            });
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, t.Data(), red, proc, 0), IDOK);
    EXPECT_EQ(under, RGB(255, 255, 255)) << "the dialog's white, not the owner's red";
    DestroyWindow(red);
    Pump();
}

TEST_F(Dialogs, EditTypingAndEnterOnTheDefaultButton)
{
    static std::u16string typed;
    PlatformDialogTemplate t(WS_POPUP | WS_BORDER, 0, 0, 120, 50, u"Edit", 8, u"Tahoma");
    t.AddItem(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 4, 4, 100, 12, 10, 0x0081, u"");
    t.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 20, 40, 14, 1001, 0x0080, u"Go");
    auto proc = +[](HWND dlg, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            // The box goes through ab, a, acd; the left arrow puts the caret before d and Delete
            // removes it, leaving ac. Enter then presses the default button.
            Type(u"ab");
            PlatformScreenInjectKeyDown(VK_BACK);
            Type(u"cd");
            PlatformScreenInjectKeyDown(VK_LEFT);
            PlatformScreenInjectKeyDown(VK_DELETE);
            PlatformScreenInjectKeyDown(VK_RETURN);
            return TRUE;  // focus on the first tab stop, the edit box
        }
        // The edit box sends WM_COMMAND as well, so both the id and the notification are tested
        // before the text is read.
        if (m == WM_COMMAND && LOWORD(w) == 1001 && HIWORD(w) == BN_CLICKED) {
            WCHAR text[16];
            GetDlgItemTextW(dlg, 10, text, 16);
            typed = text;
            EndDialog(dlg, 1001);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, t.Data(), owner_, proc, 0), 1001);
    EXPECT_EQ(typed, u"ac");
}

TEST_F(Dialogs, BadTemplatesAndUnknownControlsFail)
{
    PlatformDialogTemplate t(WS_POPUP, 0, 0, 50, 50, u"Bad");
    t.AddItem(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, 5, u"NoSuchClass", u"");
    auto proc = +[](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, t.Data(), owner_, proc, 0), -1);
    // A failed creation must not leave the owner disabled, or the program could no longer be used.
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, nullptr, owner_, proc, 0), -1);
    // A template cut short is refused at registration.
    PlatformDialogTemplate good = SelectTemplate();
    EXPECT_FALSE(PlatformRegisterResource(kModule, RT_DIALOG, 130, good.Data(), good.Size() - 6));
    // The owner is an ordinary window, not a dialog, so there is nothing to end.
    EXPECT_FALSE(EndDialog(owner_, 1));
}

TEST_F(Dialogs, ListBoxMessagesAnswerAsPublished)
{
    HWND list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 100, 100, owner_,
                                HMENU(5), kModule, nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, LPARAM(u"zeta")), 0);
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, LPARAM(u"alpha")), 1);  // not sorted
    // The rows are now first, zeta, alpha, and the index checks below rely on that order.
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 0, LPARAM(u"first")), 0);
    // Inserting past the end is refused and adds nothing, so the count stays 3.
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 9, LPARAM(u"x")), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 2, 0), 5);
    // Valid rows are 0 to 2, so an index equal to the count is already out of range.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 3, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 7, 1), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
    // The answer is the number of items left. The selected alpha moves from row 2 to row 1.
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);  // follows its item
    // Index -1 clears the selection, and LB_ERR is the normal answer to that, not a failure.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 5, 0), LB_ERR);
    // Programmatic selection does not notify.
    Recorder::log.clear();
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(Recorder::Count(owner_, WM_COMMAND), 0);
    EXPECT_EQ(SendMessageW(list, LB_RESETCONTENT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Dialogs, MessageBoxShowsItsCaptionAndEndsWithOk)
{
    HWND box = nullptr, foreground = nullptr;
    bool ownerDisabled = false;
    // Capturing by reference works because MessageBoxW doesn't return before the step has tapped
    // OK, so the locals are still alive.
    Later(100, [&] {
        box = FindWindowW(u"#32770", u"Remove");
        foreground = GetForegroundWindow();
        ownerDisabled = !IsWindowEnabled(owner_);
        TapCenter(GetDlgItem(box, IDOK));
    });
    EXPECT_EQ(MessageBoxW(owner_, u"Filter could not be removed", u"Remove", MB_OK), IDOK);
    EXPECT_TRUE(box);
    EXPECT_EQ(foreground, box);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(GetForegroundWindow(), owner_);
    // Without an owner, Enter takes the one button.
    PlatformScreenInjectKeyDown(VK_RETURN);
    EXPECT_EQ(MessageBoxW(nullptr, u"Failed to render file", u"Render File", MB_OK), IDOK);
    // A handle that is not null but names no window makes the call fail with 0 instead of showing
    // a box without an owner.
    EXPECT_EQ(MessageBoxW(HWND(uintptr_t(0x999990)), u"x", u"y", MB_OK), 0);
}

class FileDialogs : public Dialogs {
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        // The process id keeps test runs at the same time out of each other's folders.
        dir_ = fs::temp_directory_path() / ("corvane-files-" + std::to_string(getpid()));
        fs::create_directories(dir_ / "sub");
        // The names try the filter: b.txt must be left out, and c.MP4 must match *.mp4 in spite of
        // its capitals.
        for (const char* name : {"a.avi", "b.txt", "c.MP4"}) std::ofstream(dir_ / name) << "x";
        folder_ = FromPath(dir_);
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        Dialogs::TearDown();
    }
    // Widens byte by byte, which is right only for ASCII, so the temporary folder's path must be
    // ASCII.
    static std::u16string FromPath(const fs::path& p)
    {
        std::string s = p.string();
        return std::u16string(s.begin(), s.end());
    }
    // The structure points into the fixture's buffer_ and folder_, so a later call empties the
    // buffer that earlier structures also use.
    OPENFILENAMEW Ofn(bool open)
    {
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = buffer_;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = folder_.c_str();
        // Pairs of label and patterns, each ended by a zero. The literal's own terminator supplies
        // the second zero that closes the list.
        if (open) ofn.lpstrFilter = u"Media Files\0*.avi;*.mp4;\0All\0*.*\0";
        buffer_[0] = 0;
        return ofn;
    }
    // Types a name into the box and taps the dialog's OK button.
    static void TypeAndAccept(const char16_t* title, const std::u16string& name)
    {
        HWND dlg = FindWindowW(u"#32770", title);
        // The tap moves the focus to the name box, and the queue keeps the order, so the letters
        // arrive before the tap on OK.
        TapCenter(GetDlgItem(dlg, 103));
        Type(name);
        TapCenter(GetDlgItem(dlg, IDOK));
    }
    fs::path dir_;
    std::u16string folder_;
    WCHAR buffer_[MAX_PATH];
};

TEST_F(FileDialogs, OpenListsFoldersAndMatchingFilesAndReturnsThePath)
{
    std::vector<std::u16string> listed;
    Later(100, [&] {
        HWND dlg = FindWindowW(u"#32770", u"Open");
        HWND list = GetDlgItem(dlg, 101);
        for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
            WCHAR text[64];
            SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
            listed.push_back(text);
        }
        // Comes after the listing, because accepting the name closes the dialog and its list.
        TypeAndAccept(u"Open", u"c.MP4");
    });
    OPENFILENAMEW ofn = Ofn(true);
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"..", u"[sub]", u"a.avi", u"c.MP4"}));
    EXPECT_EQ(std::u16string(buffer_), folder_ + u"/c.MP4");
    // Filters are numbered from 1, so this is Media Files.
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(std::u16string(buffer_ + ofn.nFileOffset), u"c.MP4");
}

// The text of the message box in front (its static text, IDC_STATIC), and
// the box dismissed with OK.
std::u16string TakeMessageBox()
{
    // The box must already be in front: the step that calls this has to leave it time to open.
    HWND box = GetForegroundWindow();
    WCHAR text[256] = {};
    GetWindowTextW(GetDlgItem(box, 0xFFFF), text, 256);
    TapCenter(GetDlgItem(box, IDOK));
    return text;
}

// A glyph on the screen: the ink (pixels not of the background) of a column
// run between blank columns, within a row band.
struct InkBox {
    int left, top, right, bottom; // inclusive
};

// The glyphs of the lowest line of text in r, left to right.
std::vector<InkBox> LastLineGlyphs(const RECT& r, COLORREF background)
{
    auto ink = [&](int x, int y) { return Pixel(x, y) != background; };
    int bottom = -1, top = -1;
    // Scans upwards: the first row with ink is the bottom, and the first blank row after it ends
    // the line. With ink in rows 40 to 50, bottom is 50 and the blank row 39 gives top 40.
    for (int y = r.bottom - 1; y >= r.top && top < 0; --y) {
        bool any = false;
        for (int x = r.left; x < r.right && !any; ++x) any = ink(x, y);
        if (any && bottom < 0) bottom = y;
        if (!any && bottom >= 0) top = y + 1;
    }
    std::vector<InkBox> glyphs;
    for (int x = r.left; x < r.right && bottom >= 0; ++x) {
        bool any = false;
        for (int y = top; y <= bottom && !any; ++y) any = ink(x, y);
        if (!any) continue;
        // A gap of at least one blank column starts a new glyph. Its top and bottom begin swapped,
        // so that the min and max below shrink them to the rows with ink.
        if (glyphs.empty() || glyphs.back().right != x - 1) glyphs.push_back(InkBox{x, bottom, x, top});
        InkBox& g = glyphs.back();
        g.right = x;
        for (int y = top; y <= bottom; ++y)
            if (ink(x, y)) g.top = std::min(g.top, y), g.bottom = std::max(g.bottom, y);
    }
    return glyphs;
}

// The missing-letter box: a hollow rectangle, nothing inside its outline.
bool IsEmptyBox(const InkBox& g, COLORREF background)
{
    // Anything less than 5 wide or 7 high is no box. Without this a dot would pass, having no
    // inner pixels to test.
    if (g.right - g.left < 4 || g.bottom - g.top < 6) return false;
    // The margin of 2 leaves out an outline up to two pixels thick.
    for (int y = g.top + 2; y <= g.bottom - 2; ++y)
        for (int x = g.left + 2; x <= g.right - 2; ++x)
            if (Pixel(x, y) != background) return false;
    return true;
}

TEST_F(FileDialogs, AJapaneseNameShowsItsLettersInTheList)
{
    // U+0378 is a letter no font has: the one box the line must show. The
    // spaces keep the glyphs apart for the look at the pixels.
    std::ofstream(dir_ / "\xE6\x97\xA5 \xE6\x9C\xAC \xCD\xB8 .avi") << "x"; // 日 本 U+0378 .avi
    std::vector<InkBox> glyphs;
    COLORREF background = 0;
    Later(100, [&] {
        HWND dlg = FindWindowW(u"#32770", u"Open");
        RECT list;
        GetWindowRect(GetDlgItem(dlg, 101), &list);
        // Moves inside the list's border, which would otherwise count as ink.
        InflateRect(&list, -3, -3);
        background = Pixel(list.left + 1, list.bottom - 1);
        // Relies on the new name being sorted last, so that it is the lowest line in the list.
        glyphs = LastLineGlyphs(list, background);
        // DIALOG_TEST_SNAPSHOT=file.png keeps a picture of the dialog for a look.
        if (getenv("DIALOG_TEST_SNAPSHOT")) PlatformScreenSnapshot(getenv("DIALOG_TEST_SNAPSHOT"));
        TapCenter(GetDlgItem(dlg, IDCANCEL));
    });
    OPENFILENAMEW ofn = Ofn(true);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    ASSERT_GE(glyphs.size(), 5u) << "two letters, the box and .avi (letters may touch)";
    EXPECT_FALSE(IsEmptyBox(glyphs[0], background)) << "日";
    EXPECT_FALSE(IsEmptyBox(glyphs[1], background)) << "本";
    EXPECT_TRUE(IsEmptyBox(glyphs[2], background)) << "a letter no font has keeps the box";
    for (size_t i = 3; i < glyphs.size(); ++i) EXPECT_FALSE(IsEmptyBox(glyphs[i], background));
    // Glyph 3 is the dot and glyph 4 the a, after the two letters and the box.
    EXPECT_GT(glyphs[1].right - glyphs[1].left, glyphs[4].right - glyphs[4].left + 3) << "本 is wider than a";
}

TEST_F(FileDialogs, ANameLongerThanTheBoxTakesIsToldAndTheDialogStays)
{
    std::u16string told;
    bool stayed = false;
    Later(100, [&] {
        HWND dlg = FindWindowW(u"#32770", u"Open");
        // Sets the text directly, which saves injecting 600 characters.
        SetDlgItemTextW(dlg, 103, std::u16string(600, u'n').c_str());
        TapCenter(GetDlgItem(dlg, IDOK));
        // A step may schedule the next one, since StepProc empties the slot before running it. dlg
        // is copied because it is a local of the outer step, which has ended by then.
        Later(200, [&, dlg] {
            told = TakeMessageBox();
            Later(200, [&, dlg] {
                stayed = IsWindowVisible(dlg);
                TapCenter(GetDlgItem(dlg, IDCANCEL));
            });
        });
    });
    OPENFILENAMEW ofn = Ofn(true);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(told, u"The path is too long: 600 characters, and at most 519 fit.");
    EXPECT_TRUE(stayed) << "a shorter name can still be given";
}

TEST_F(FileDialogs, SaveAddsTheDefaultExtensionAndCancelReturnsNothing)
{
    Later(100, [] { TypeAndAccept(u"Save As", u"out"); });
    OPENFILENAMEW ofn = Ofn(false);
    ofn.lpstrDefExt = u"log";
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(buffer_), folder_ + u"/out.log");

    // Scheduled only after the first dialog has closed, as the two steps would share one slot.
    Later(100, [] { TapCenter(GetDlgItem(FindWindowW(u"#32770", u"Save As"), IDCANCEL)); });
    ofn = Ofn(false);
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    // A cancel also returns FALSE, and the error code 0 is what tells it from a failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(buffer_[0], 0);
}

TEST_F(FileDialogs, APathLongerThanTheBufferIsRefused)
{
    std::u16string told;
    Later(100, [&] {
        TypeAndAccept(u"Save As", u"a-rather-long-name.txt");
        // No cancel follows the message box: here the call itself ends with an error, unlike a
        // name too long for the dialog's own limit.
        Later(200, [&] { told = TakeMessageBox(); });
    });
    OPENFILENAMEW ofn = Ofn(false);
    // The size counts the closing zero, hence the 11 characters in the message.
    ofn.nMaxFile = 12;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    // The name has 22 characters, and the slash before it makes 23.
    std::u16string length = FromPath(std::to_string(folder_.size() + 23));
    EXPECT_EQ(told, u"The path is too long: " + length + u" characters, and at most 11 fit.") << "never silence";
    EXPECT_EQ(buffer_[0], 0);
    // The size is checked before a dialog opens, so no step is needed to close one.
    ofn.lStructSize = 4;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

}  // namespace
