// Runs the dialog template and menu-bar readers over arbitrary bytes on the headless screen.
#include "exercise_ui.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <platform/gdi.h>
#include <platform/shell.h>
#include <platform/winuser.h>

#include "fuzz_input.h"

namespace platform::ui::fuzz {
namespace {

// Resources of the exercise live under an instance of their own.
HINSTANCE Instance()
{
    // The address serves as the handle: it is unique in the process and the same on each call, so
    // registering, finding and unregistering agree on the instance.
    static int marker;
    return reinterpret_cast<HINSTANCE>(&marker);
}

// Both exercises call this before they touch a window. The last argument of setenv is 0, so a
// presenter already set in the environment is kept.
void Headless()
{
    static const bool once = [] {
        setenv("CORVANE_PRESENTER", "headless", 0);
        return true;
    }();
    (void)once;
}

void Pump()
{
    MSG msg;
    // Takes what is queued without waiting. The limit ends the loop even if handling a message
    // keeps posting new ones.
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        // A left-over quit message is removed here, so it can't end the modal loop of a later
        // dialog.
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A hidden top-level window of our own, from which the z-order is walked.
HWND Anchor()
{
    // Created once and kept, so it is part of both the count before an exercise and the count
    // after it.
    static HWND anchor = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = Instance();
        wc.lpszClassName = u"FuzzAnchor";
        RegisterClassW(&wc);
        return CreateWindowExW(0, u"FuzzAnchor", u"anchor", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, Instance(),
                               nullptr);
    }();
    if (!anchor) __builtin_trap();
    return anchor;
}

// Top-level windows: a failed creation must not leave one behind.
int TopLevelWindows()
{
    int n = 0;
    // GW_HWNDFIRST goes to the top of the anchor's z-order, so windows above the anchor are
    // counted as well.
    for (HWND w = GetWindow(Anchor(), GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) ++n;
    return n;
}

// Reads a control's text into a buffer of exactly the size asked for.
void ReadText(HWND hwnd, int room)
{
    std::unique_ptr<WCHAR[]> text(new WCHAR[size_t(room)]);
    int n = GetWindowTextW(hwnd, text.get(), room);
    // The returned length leaves out the terminator, so it must be below room: with room 1 only 0
    // is right.
    if (n < 0 || (room > 0 && n >= room)) __builtin_trap();
}

// Most results are dropped: the calls matter for the reading they do. ReadText alone checks its
// answer.
void WalkDialog(HWND dialog)
{
    RECT r{0, 0, 4, 8};
    MapDialogRect(dialog, &r);
    ReadText(dialog, 1);
    ReadText(dialog, 256);
    int children = 0;
    // The limit of 512 bounds the time spent on a template with very many items.
    for (HWND c = GetWindow(dialog, GW_CHILD); c && children < 512; c = GetWindow(c, GW_HWNDNEXT), ++children) {
        ReadText(c, 1);
        ReadText(c, 64);
        GetDlgItem(dialog, GetDlgCtrlID(c));
        SendMessageW(c, WM_GETDLGCODE, 0, 0);
    }
    GetNextDlgTabItem(dialog, nullptr, FALSE);
    UpdateWindow(dialog);
}

INT_PTR CALLBACK KeepOpen(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Differs from 0 and -1, the failure results of the dialog call, so getting it back shows that
// EndAtOnce ran.
constexpr INT_PTR kEnded = 7;

INT_PTR CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG) return FALSE;
    // Ending during WM_INITDIALOG lets the modal call return without any input, which a headless
    // run would never supply.
    EndDialog(dialog, kEnded);
    return TRUE;
}

// Appends the value's bytes as they lie in memory, in the machine's own byte order. T must be a
// plain value without pointers or padding.
template <class T> void Put(std::vector<uint8_t>& out, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// Walks a loaded menu as the bar and the popups read it.
void WalkMenu(HMENU menu, int depth)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count && i < 256; ++i) {
        // Room for one character and the terminator, so longer texts have to be cut. The call
        // after it passes no buffer at all.
        WCHAR small[2];
        GetMenuStringW(menu, UINT(i), small, 2, MF_BYPOSITION);
        GetMenuStringW(menu, UINT(i), nullptr, 0, MF_BYPOSITION);
        GetMenuState(menu, UINT(i), MF_BYPOSITION);
        GetMenuItemID(menu, i);
        // Depth and item count are both limited, so a deeply nested menu can't exhaust the stack.
        if (HMENU sub = GetSubMenu(menu, i); sub && depth < 64) WalkMenu(sub, depth + 1);
    }
}

}  // namespace

void ExerciseDialogTemplate(const uint8_t* data, size_t size)
{
    Headless();
    const int windows = TopLevelWindows();
    // Exactly the template's bytes, so that any read past them is caught.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    if (size) std::memcpy(bytes.get(), data, size);
    // Refusing the bytes is a proper outcome for arbitrary input; nothing was registered, so there
    // is nothing to undo.
    if (!PlatformRegisterResource(Instance(), RT_DIALOG, 1, bytes.get(), size)) return;

    HRSRC found = FindResourceW(Instance(), MAKEINTRESOURCEW(1), RT_DIALOG);
    const void* stored = found ? LockResource(LoadResource(Instance(), found)) : nullptr;
    if (!stored || SizeofResource(Instance(), found) != size || std::memcmp(stored, data, size) != 0)
        __builtin_trap();  // the table lost or changed the bytes

    // The template as the resource section holds it (the stored copy).
    HWND dialog = CreateDialogIndirectParamW(Instance(), static_cast<LPCDLGTEMPLATEW>(stored), nullptr, KeepOpen, 0);
    // Noted now because the handle is no longer valid after DestroyWindow, and the modal run below
    // is judged against it.
    const bool created = dialog != nullptr;
    if (dialog) {
        WalkDialog(dialog);
        DestroyWindow(dialog);
    }
    Pump();
    // The second route: the dialog is looked up by number and run modally, where the first was
    // made from the stored bytes directly.
    const INT_PTR result = DialogBoxParamW(Instance(), MAKEINTRESOURCEW(1), nullptr, EndAtOnce, 0);
    if (created && result != kEnded) __builtin_trap();  // the same template made a dialog a moment ago
    Pump();
    // Comes after the last use of stored and of the resource number, and leaves the number free
    // for the next input.
    PlatformUnregisterResources(Instance());
    if (TopLevelWindows() != windows) __builtin_trap();  // a window outlived its dialog
}

void ExerciseMenuBar(const uint8_t* data, size_t size)
{
    Headless();
    // Made once and kept for later inputs. It must exist before the windows are counted, or the
    // first run would seem to leave one behind.
    static HWND owner = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = Instance();
        wc.lpszClassName = u"FuzzMenuBarOwner";
        RegisterClassW(&wc);
        HWND h = CreateWindowExW(0, u"FuzzMenuBarOwner", u"owner", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Instance(), nullptr);
        ShowWindow(h, SW_SHOW);
        return h;
    }();
    if (!owner) __builtin_trap();
    const int windows = TopLevelWindows();

    fuzzing::FuzzInput in(data, size);
    // The record's length comes first, then its bytes. Input may end early, so later code goes by
    // record.size() and not by the number read.
    const std::vector<uint8_t> record = in.Bytes(in.Take<WORD>());
    const uint8_t flags = in.Take<uint8_t>();
    std::vector<std::u16string> texts;
    std::vector<PLATFORM_MENU_ENTRY> entries;
    std::vector<bool> textless;
    while (!in.Done() && entries.size() < 4096) {
        PLATFORM_MENU_ENTRY e{};
        e.flags = in.Take<DWORD>();
        e.id = in.Take<WORD>();
        const uint8_t length = in.Take<uint8_t>();
        std::u16string text;
        for (int i = 0; length != kNoText && i < length && !in.Done(); ++i) text.push_back(in.Take<char16_t>());
        texts.push_back(std::move(text));
        textless.push_back(length == kNoText);
        entries.push_back(e);
    }
    // Text pointers are set only when all entries are read: growing texts moves its strings, and a
    // short string's characters may move with it. A null pointer marks an entry without text, as
    // opposed to an empty one.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].text = textless[i] ? nullptr : reinterpret_cast<LPCWSTR>(texts[i].c_str());

    WORD menuId = 0;
    // A record under two bytes names no menu, and the number stays 0.
    if (record.size() >= 2) std::memcpy(&menuId, record.data(), 2);
    // Button labels are string numbers; a few exist, most do not.
    for (UINT id = 1; id <= 8; ++id) PlatformRegisterString(Instance(), id, u"Label");
    PlatformRegisterMenu(Instance(), menuId, entries.data(), entries.size());
    // An allocation of the record's exact size lets a memory checker notice a read past its end.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[record.size()]);
    if (!record.empty()) std::memcpy(exact.get(), record.data(), record.size());
    PlatformRegisterResource(Instance(), RT_RCDATA, kFuzzRecordId, exact.get(), record.size());

    // Loading may fail for arbitrary entries and that is accepted; a menu that did load must stop
    // being one after DestroyMenu.
    if (HMENU menu = LoadMenuW(Instance(), MAKEINTRESOURCEW(menuId))) {
        WalkMenu(menu, 0);
        DestroyMenu(menu);
        if (IsMenu(menu)) __builtin_trap();
    }

    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = owner;
    // Flag bits outside these four are dropped, so the input can't ask for other behaviour.
    info.dwFlags = flags & (SHCMBF_EMPTYBAR | SHCMBF_HIDDEN | SHCMBF_COLORBK | SHCMBF_HMENU);
    info.nToolBarId = (flags & SHCMBF_HMENU) ? menuId : kFuzzRecordId;
    info.hInstRes = Instance();
    info.clrBk = RGB(flags, 0x40, 0x80);
    if (SHCreateMenuBar(&info)) {
        if (!IsWindow(info.hwndMB)) __builtin_trap();
        UpdateWindow(info.hwndMB);
        Pump();
        // The owner lives on, so the bar has to be destroyed here for the final window count to
        // match.
        DestroyWindow(info.hwndMB);
    } else if (info.hwndMB) {
        __builtin_trap();  // a failure that hands out a bar
    }
    Pump();
    PlatformUnregisterResources(Instance());
    if (TopLevelWindows() != windows) __builtin_trap();
}

// Writes the fields in the order ExerciseMenuBar takes them. An entry with the text "Hi" needs 4 +
// 2 + 1 + 4 = 11 bytes. The record's length is stored in 16 bits, so recordSize must not exceed
// 65535.
std::vector<uint8_t> EncodeMenuBar(const void* record, size_t recordSize, uint8_t flags,
                                   const PLATFORM_MENU_ENTRY* entries, size_t count)
{
    std::vector<uint8_t> out;
    Put(out, WORD(recordSize));
    const auto* r = static_cast<const uint8_t*>(record);
    out.insert(out.end(), r, r + recordSize);
    out.push_back(flags);
    for (size_t i = 0; i < count; ++i) {
        Put(out, DWORD(entries[i].flags));
        Put(out, WORD(entries[i].id));
        if (!entries[i].text) {
            // No characters follow this mark; an empty text is written as length 0 instead.
            out.push_back(kNoText);
            continue;
        }
        std::u16string text(reinterpret_cast<const char16_t*>(entries[i].text));
        // A text is cut to 254 characters, as length 255 is the mark for no text: 300 characters
        // become 254.
        if (text.size() >= kNoText) text.resize(kNoText - 1);
        out.push_back(uint8_t(text.size()));
        for (char16_t c : text) Put(out, c);
    }
    return out;
}

}  // namespace platform::ui::fuzz
