// Driving the editing dialogs on the headless screen: steps that run inside
// a modal dialog's loop after a delay, taps on controls, the list's contents,
// and a guard that closes a dialog nobody expected (so a fault fails the test
// instead of hanging it).
#pragma once

#include "com_ptr.h"

#include <editing/counted_object.h>
#include <editing/dialog_templates.h>
#include <editing/item_model.h>
#include <editing/select_dialog.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <new>
#include <platform/screen_ext.h>
#include <platform/winuser.h>
#include <string>
#include <vector>

namespace corvane::test {

inline const HINSTANCE kModule = HINSTANCE(uintptr_t(0xED17));

inline std::map<UINT_PTR, std::function<void()>>& Steps()
{
    static std::map<UINT_PTR, std::function<void()>> steps;
    return steps;
}

inline void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    auto it = Steps().find(id);
    if (it == Steps().end()) return;
    std::function<void()> step = std::move(it->second);
    Steps().erase(it);
    step();
}

// Runs step after ms inside whatever loop is pumping; returns its timer.
inline UINT_PTR Later(int ms, std::function<void()> step)
{
    UINT_PTR id = SetTimer(nullptr, 0, UINT(ms), RunStep);
    Steps()[id] = std::move(step);
    return id;
}

inline void Cancel(UINT_PTR id)
{
    KillTimer(nullptr, id);
    Steps().erase(id);
}

inline HWND OpenDialog(LPCWSTR title)
{
    return FindWindowW(u"#32770", title);
}

inline void Tap(int x, int y)
{
    PlatformScreenInjectStylusDown(x, y);
    PlatformScreenInjectStylusUp(x, y);
}

inline void TapControl(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Taps the row-th visible row of the list.
inline void TapRow(HWND dialog, int row)
{
    HWND list = GetDlgItem(dialog, kSelectList);
    RECT r;
    GetWindowRect(list, &r);
    const int h = int(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    Tap(r.left + 20, r.top + 1 + row * h + h / 2);
}

inline void DoubleTapRow(HWND dialog, int row)
{
    TapRow(dialog, row);
    TapRow(dialog, row);
}

// The shell's Done button in the top bar.
inline void TapDone()
{
    Tap(218, 13);
}

struct ListEntry {
    std::u16string text;
    LPARAM data;
    bool operator==(const ListEntry&) const = default;
};

inline std::vector<ListEntry> ListEntries(HWND dialog, int id = kSelectList)
{
    std::vector<ListEntry> entries;
    HWND list = GetDlgItem(dialog, id);
    for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        WCHAR text[256] = {};
        SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        entries.push_back({text, SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0)});
    }
    return entries;
}

inline std::u16string ItemText(HWND dialog, int id)
{
    WCHAR text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

inline void PrintTo(const ListEntry& e, std::ostream* os)
{
    *os << std::string(e.text.begin(), e.text.end()) << "#" << e.data;
}

// An owner window and the dialog templates under kModule; a guard closes any
// dialog still open after a few seconds and remembers that it had to.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterEditingDialogs(kModule));
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = kModule;
        wc.lpszClassName = u"EditingTestOwner";
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, u"EditingTestOwner", u"owner", WS_VISIBLE, CW_USEDEFAULT, 0,
                                 CW_USEDEFAULT, 0, nullptr, nullptr, kModule, nullptr);
        ASSERT_TRUE(owner_);
    }
    void TearDown() override
    {
        for (auto& [id, step] : Steps())
            KillTimer(nullptr, id);
        Steps().clear();
        DestroyWindow(owner_);
    }
    // Arms the guard for the next dialog run.
    void Guard(LPCWSTR title, int ms = 3000)
    {
        guardFired_ = false;
        Later(ms, [this, title] {
            if (HWND d = OpenDialog(title)) {
                guardFired_ = true;
                SendMessageW(d, WM_CLOSE, 0, 0);
            }
        });
    }

    HWND owner_ = nullptr;
    bool guardFired_ = false;
};

// An item list of fixed names (ObjectItems without objects) with a chosen end value.
class NameList : public Counted<IItemEnumerator, IID_IItemEnumerator> {
public:
    static ComPtr<IItemEnumerator> Make(std::vector<std::u16string> names, HRESULT end = S_FALSE);
    STDMETHODIMP Reset() override
    {
        at_ = 0;
        ++resets_;
        return S_OK;
    }
    STDMETHODIMP Next(INamedItem** item) override;
    int resets_ = 0;
    std::vector<ComPtr<INamedItem>> items_;

private:
    NameList() = default;
    HRESULT end_ = S_FALSE;
    size_t at_ = 0;
};

} // namespace corvane::test
