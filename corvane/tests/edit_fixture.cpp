/*
 * Sets up the editing tests and drives their modal dialogs from a timer callback. SetUp registers
 * the filter classes, publishes the running test through a global pointer and starts the timer; an
 * operation under test then blocks in a modal loop, whose message dispatch runs the callback. Each
 * tick deals with at most one dialog, taking from the test's queue of answers and appending to its
 * record of what was seen. Describe turns the resulting graph into text for comparison. The window
 * variant replaces the fixture's graph with the one of its main window.
 */
#include "edit_fixture.h"

#include <editing/dialog_templates.h>
#include <editing/select_dialog.h>
#include <platform/modules.h>
#include <platform/registry.h>

#include <algorithm>

namespace corvane::test {

namespace {

constexpr int kMessageText = 0xFFFF;
constexpr int kFileName = 103;
// Captions of the message boxes that get closed. A box with a caption not listed here stays open,
// and the test waits in its modal loop.
const char16_t* const kCaptions[] = {u"Render Pin", u"Connect Pins", u"Connect Pin", u"Insert After",
                                     u"Insert",     u"Remove",       u"Disconnect",  u"Render File",
                                     u"Open Graph", u"Save Graph",   u"Save Picture", u"Export Graphviz"};
constexpr int kReportList = 1002;

// The timer callback receives no user pointer, so it finds the running test here. Null means no
// test is ready for answers.
EditTest* gTest = nullptr;

std::u16string Text(HWND window, int id)
{
    WCHAR text[512] = {};
    GetDlgItemTextW(window, id, text, 512);
    return text;
}

// Sends the command a button click would send, and returns once the dialog has handled it.
void Press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Picks the first entry whose whole text equals the name, then presses the default button.
void ChooseEntry(HWND dialog, const std::u16string& name)
{
    HWND list = GetDlgItem(dialog, kSelectList);
    for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        WCHAR text[256] = {};
        SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        if (name == text) {
            SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
            Press(dialog, kSelectDefault);
            return;
        }
    }
    Press(dialog, IDCANCEL);  // not offered: the test sees the cancel's outcome
}

} // namespace

// Keeps the low byte of each character, which is enough for ASCII text in test output.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

void CALLBACK AnswerDialogs(HWND, UINT, UINT_PTR, DWORD)
{
    EditTest* test = gTest;
    if (!test) return;
    for (const char16_t* caption : kCaptions) {
        // Requiring the text control skips other dialogs that happen to share a caption. Message
        // boxes are looked for first, so one raised above a selection dialog is closed before that
        // dialog uses up an answer.
        if (HWND box = FindWindowW(u"#32770", caption); box && GetDlgItem(box, kMessageText)) {
            test->seen_.push_back(std::u16string(caption) + u": " + Text(box, kMessageText));
            Press(box, IDOK);
            return;
        }
    }
    if (HWND report = FindWindowW(u"#32770", u"Graph Report")) {
        std::u16string rows = u"Graph Report: ";
        HWND list = GetDlgItem(report, kReportList);
        for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
            WCHAR text[256] = {};
            SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
            rows += (i ? u"|" : u"") + std::u16string(text);
        }
        test->seen_.push_back(rows);
        Press(report, IDOK);
        return;
    }
    if (HWND info = FindWindowW(u"#32770", u"Filter Info")) {  // only looked at, never answered
        test->seen_.push_back(u"Filter Info");
        Press(info, IDCANCEL);
        return;
    }
    for (const char16_t* title : {u"Select", u"Open", u"Save As"}) {
        HWND dialog = FindWindowW(u"#32770", title);
        if (!dialog) continue;
        if (test->answers_.empty()) {
            test->seen_.push_back(std::u16string(u"unexpected ") + title);
            Press(dialog, IDCANCEL);
            return;
        }
        std::u16string answer = test->answers_.front();
        // Removed before the dialog is pressed, so a tick arriving during the press already sees
        // the next answer.
        test->answers_.pop_front();
        if (answer.empty()) {
            Press(dialog, IDCANCEL);
        } else if (title[0] == u'S' && title[1] == u'e') {
            ChooseEntry(dialog, answer);
        } else {
            SetDlgItemTextW(dialog, kFileName, answer.c_str());
            Press(dialog, IDOK);
        }
        return;
    }
}

void EditTest::SetUp()
{
    ViewerTest::SetUp();
    // A skip or a failed assertion in the base SetUp only returns from that function, so it has to
    // be checked for here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(RegisterEditingDialogs(GetModuleHandleW(nullptr)));
    const std::string module = EDIT_FILTERS_MODULE;
    const std::u16string path(module.begin(), module.end());
    ComPtr<IFilterMapper> mapper;
    ASSERT_EQ(graph_->QueryInterface(IID_IFilterMapper, mapper.OutVoid()), S_OK);
    for (const EditClass& c : kEditClasses) {
        WCHAR clsid[40] = {};
        StringFromGUID2(*c.clsid, clsid, 40);
        const std::u16string key = u"CLSID\\" + std::u16string(clsid) + u"\\InprocServer32";
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, 0, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        // A null value name writes the key's default value, where COM looks for the server's path.
        // The size is in bytes and includes the terminator.
        RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       DWORD((path.size() + 1) * sizeof(char16_t)));
        RegCloseKey(h);
        ASSERT_EQ(mapper->RegisterFilter(*c.clsid, c.kind.name, MERIT_DO_NOT_USE), S_OK);
    }
    // Set before the timer starts, so the first tick finds the test.
    gTest = this;
    timer_ = SetTimer(nullptr, 0, 20, AnswerDialogs);
}

void EditTest::TearDown()
{
    // A tick already queued can outlive KillTimer; with gTest cleared it returns at once. timer_
    // is still 0 if SetUp stopped early.
    if (timer_) KillTimer(nullptr, timer_);
    gTest = nullptr;
    ViewerTest::TearDown();
}

// Makes the filter directly, without COM, and adds it to the graph under the given name. A class
// outside kEditClasses yields an empty pointer.
ComPtr<IBaseFilter> EditTest::AddEdit(const CLSID& clsid, const std::u16string& name)
{
    for (const EditClass& c : kEditClasses) {
        if (*c.clsid != clsid) continue;
        ComPtr<IBaseFilter> filter = MakeEditFilter(c.kind);
        EXPECT_EQ(graph_->AddFilter(filter.get(), name.c_str()), S_OK);
        return filter;
    }
    return {};
}

void MainWindowEditTest::SetUp()
{
    EditTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    main_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    main_->RegisterWindowClass();
    ASSERT_TRUE(main_->Create());
    main_->Show(SW_SHOW);
    // From here on the inherited helpers act on the window's graph.
    graph_ = main_->Graph();
}

void MainWindowEditTest::TearDown()
{
    // The graph reference goes before the window, and the messages left by its destruction are
    // handled while the answerer still runs.
    graph_.Reset();
    main_.reset();
    Pump();
    EditTest::TearDown();
}

void MainWindowEditTest::Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void MainWindowEditTest::Show()
{
    main_->RefreshView();
    UpdateWindow(main_->Handle());
}

void EditTest::Answer(std::vector<std::u16string> answers) { answers_.assign(answers.begin(), answers.end()); }

std::u16string EditTest::Describe()
{
    auto nameOf = [](IBaseFilter* filter) {
        FILTER_INFO info{};
        if (FAILED(filter->QueryFilterInfo(&info))) return std::u16string(u"?");
        // QueryFilterInfo hands out a counted graph pointer; keeping it would leak a reference on
        // each call.
        if (info.pGraph) info.pGraph->Release();
        return std::u16string(info.achName);
    };
    auto pinOf = [&](IPin* pin) {
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info))) return std::u16string(u"?");
        // The filter's name is read before the reference from QueryPinInfo is released.
        std::u16string text = nameOf(info.pFilter) + u":" + info.achName;
        if (info.pFilter) info.pFilter->Release();
        return text;
    };
    std::vector<std::u16string> filters, links;
    for (const ComPtr<IBaseFilter>& filter : Enumerated()) {
        filters.push_back(nameOf(filter.get()));
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(pins.Out()))) continue;
        ComPtr<IPin> pin, peer;
        while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
            PIN_DIRECTION direction{};
            // Looking at output pins alone lists each connection once.
            if (pin->QueryDirection(&direction) == S_OK && direction == PINDIR_OUTPUT &&
                pin->ConnectedTo(peer.Out()) == S_OK)
                links.push_back(pinOf(pin.get()) + u">" + pinOf(peer.get()));
        }
    }
    // Sorting makes the text independent of enumeration order. Src connected to Sink gives
    // "Sink,Src|Src:o>Sink:i", and an empty graph gives "|".
    std::sort(filters.begin(), filters.end());
    std::sort(links.begin(), links.end());
    std::u16string text;
    for (size_t i = 0; i < filters.size(); ++i) text += (i ? u"," : u"") + filters[i];
    text += u"|";
    for (size_t i = 0; i < links.size(); ++i) text += (i ? u"," : u"") + links[i];
    return text;
}

} // namespace corvane::test
