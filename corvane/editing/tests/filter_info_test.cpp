// The Filter Info dialog and its pin dialog on the headless screen, over a
// real hive for the library path.
#include "dialog_driver.h"
#include "fake_filter.h"
#include "hive_fixture.h"

#include <editing/filter_info_dialog.h>
#include <mediatype/media_type_text.h>
#include <platform/registry.h>

namespace corvane::test {
namespace {

// Both dialogs are read through these control identifiers, which is why Read works on either of
// them.
constexpr int kName = 124, kClass = 125, kPath = 126, kAllocator = 127, kList = 1002;

// Text copied out of a dialog, so it can be compared after the dialog has closed. For the pin
// dialog the fields carry other things: clsid holds the connection line ("Unconnected" or
// "Connected to ..."), path the connection's media type, and list the types an unconnected pin
// offers.
struct Shown {
    std::u16string name, clsid, path, allocator;
    std::vector<std::u16string> list;
};

Shown Read(HWND d)
{
    Shown s{ItemText(d, kName), ItemText(d, kClass), ItemText(d, kPath), ItemText(d, kAllocator), {}};
    for (const auto& e : ListEntries(d, kList))
        s.list.push_back(e.text);
    return s;
}

// The pin dialog: the active dialog owned by the filter dialog.
HWND PinDialogOf(HWND filterDialog)
{
    // Null when the filter dialog itself is in front, and also when the window in front belongs to
    // another owner.
    HWND active = GetForegroundWindow();
    return active != filterDialog && GetWindow(active, GW_OWNER) == filterDialog ? active : nullptr;
}

class FilterInfo : public DialogTest {
protected:
    // The fixture's references go first, so a count above zero afterwards means something else
    // still holds a filter. A leaked pin shows up too, because a pin's reference count is its
    // filter's.
    void TearDown() override
    {
        filters_.clear();
        EXPECT_EQ(LiveFakeFilters(), 0) << "a reference was not released";
        DialogTest::TearDown();
    }
    ComPtr<IBaseFilter> Make(const std::u16string& name, const std::string& pins)
    {
        filters_.push_back(MakeFakeFilter(name, pins));
        return filters_.back();
    }
    // The key path spells out CLSID_FakeFilter, the class identifier Make leaves at its default.
    // An existing key is opened with its values kept. A failed ASSERT_EQ leaves only this helper,
    // before fill can see an unset key.
    static void SetServerKey(const std::function<void(HKEY)>& fill)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                                  u"CLSID\\{5EED0001-1111-2222-3333-444455556666}\\InprocServer32", 0,
                                  nullptr, 0, 0, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        fill(key);
        RegCloseKey(key);
    }
    // Shows the filter dialog; step acts on it and must end it.
    void Show(IBaseFilter* filter, std::function<void(HWND)> step)
    {
        // Both timers must be set before ShowFilterInfo, which does not return until the dialog
        // has ended. The same wait lets the test steps capture the test's locals by reference.
        Guard(u"Filter Info", 4000);
        Later(150, [step] { step(OpenDialog(u"Filter Info")); });
        ShowFilterInfo(kModule, owner_, filter);
        EXPECT_FALSE(guardFired_);
    }

    // Declared before filters_, so it is destroyed after it and COM is still initialised if a
    // filter is released that late.
    ScopedHive hive_;
    std::vector<ComPtr<IBaseFilter>> filters_;
};

TEST_F(FilterInfo, ShowsNameClassRegisteredPathAndPinsInOrder)
{
    SetServerKey([](HKEY key) {
        const std::u16string path = u"/opt/Filters/Fake Filter.so";
        // The null name writes the key's default value. The size is in bytes and includes the
        // terminator: 27 characters here give (27 + 1) * 2 = 56.
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       DWORD((path.size() + 1) * sizeof(WCHAR)));
    });
    ComPtr<IBaseFilter> f = Make(u"Fake Decoder", "ioo");
    // Zeta before Alpha would be swapped by a sorted list, so the order proves enumeration order.
    // The third pin keeps its default name, Out2, whose number counts positions over all pins and
    // not outputs alone.
    NamePin(FakePinAt(f, 0), u"Zeta");
    NamePin(FakePinAt(f, 1), u"Alpha");
    Shown shown;
    Show(f.get(), [&](HWND d) {
        shown = Read(d);
        TapDone();
    });
    EXPECT_EQ(shown.name, u"Fake Decoder");
    EXPECT_EQ(shown.clsid, u"{5EED0001-1111-2222-3333-444455556666}");
    EXPECT_EQ(shown.path, u"/opt/Filters/Fake Filter.so");
    EXPECT_EQ(shown.list, (std::vector<std::u16string>{u"Zeta", u"Alpha", u"Out2"})) << "not sorted";
}

TEST_F(FilterInfo, PathUnknownWithoutAReadableLibraryValue)
{
    // The cases share one hive and build on each other: no key, then a key without a value, then
    // the same key with a DWORD as its default. Another order would leave an earlier case's key or
    // value in place and test something else.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"no class key", [] {}},
        {"key without default value", [] { SetServerKey([](HKEY) {}); }},
        {"default value not a string",
         [] {
             SetServerKey([](HKEY key) {
                 DWORD v = 7;
                 RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
             });
         }},
    };
    ComPtr<IBaseFilter> f = Make(u"Fake", "");
    for (const auto& [what, prepare] : cases) {
        SCOPED_TRACE(what);
        prepare();
        std::u16string path;
        // Starts non-empty so that the empty list expected below can only come from reading the
        // dialog.
        std::vector<std::u16string> list{u"x"};
        Show(f.get(), [&](HWND d) {
            path = ItemText(d, kPath);
            list = Read(d).list;
            TapDone();
        });
        EXPECT_EQ(path, u"Path Unknown");
        EXPECT_TRUE(list.empty());
    }
}

TEST_F(FilterInfo, PinDialogForAnUnconnectedInputAndAConnectedOutput)
{
    ComPtr<IBaseFilter> f = Make(u"Decoder", "io");
    ComPtr<IBaseFilter> down = Make(u"Renderer", "i");
    NamePin(FakePinAt(f, 0), u"Input");
    NamePin(FakePinAt(f, 1), u"Output");
    NamePin(FakePinAt(down, 0), u"VideoIn");
    const AM_MEDIA_TYPE video = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB565);
    const AM_MEDIA_TYPE audio = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    Offer(FakePinAt(f, 0), {audio, video});
    Link(FakePinAt(f, 1), FakePinAt(down, 0), video);

    Shown input, output;
    HWND inputOwner = nullptr;
    std::u16string inputTitle;
    Show(f.get(), [&](HWND d) {
        DoubleTapRow(d, 0);
        // The pin dialog is looked for in a later step, once the double tap has been handled. d is
        // captured by value because it is a parameter of a lambda that has returned by then; the
        // test's own locals are still alive, since Show is waiting.
        Later(150, [&, d] {
            HWND pin = PinDialogOf(d);
            inputOwner = pin ? GetWindow(pin, GW_OWNER) : nullptr;
            if (pin) {
                input = Read(pin);
                WCHAR title[32] = {};
                GetWindowTextW(pin, title, 32);
                inputTitle = title;
            }
            // Closes the pin dialog only; the filter dialog stays open for the second half of the
            // test.
            TapDone();
            // Enter on the selected second pin opens it too.
            Later(150, [&, d] {
                // Row 1 is the Output pin, as rows follow pin order. The list needs the focus as
                // well, because the injected key goes to the focused window.
                SendDlgItemMessageW(d, kList, LB_SETCURSEL, 1, 0);
                SetFocus(GetDlgItem(d, kList));
                PlatformScreenInjectKeyDown(VK_RETURN);
                Later(150, [&, d] {
                    if (HWND pin = PinDialogOf(d)) output = Read(pin);
                    TapDone();
                    // The TapDone before this ends the second pin dialog, and this one ends the
                    // filter dialog so that Show can return.
                    Later(150, [] { TapDone(); });
                });
            });
        });
    });
    EXPECT_TRUE(inputOwner);
    // The pin dialog has the same title as its owner, which is why PinDialogOf tells them apart by
    // ownership and not by title.
    EXPECT_EQ(inputTitle, u"Filter Info");
    EXPECT_EQ(input.name, u"In: Input");
    EXPECT_EQ(input.clsid, u"Unconnected");
    EXPECT_EQ(input.path, u"");
    EXPECT_EQ(input.list, (std::vector<std::u16string>{mediatype::DescribeMediaType(audio),
                                                       mediatype::DescribeMediaType(video)}));

    EXPECT_EQ(output.name, u"Out: Output");
    EXPECT_EQ(output.clsid, u"Connected to VideoIn on Renderer");
    EXPECT_EQ(output.path, mediatype::DescribeMediaType(video));
    EXPECT_EQ(output.allocator, u"") << "the renderer's input names no allocator";
    EXPECT_EQ(input.allocator, u"");
    EXPECT_TRUE(output.list.empty());
}

// Both ends of a connection show the allocator that its input pin reports.
TEST_F(FilterInfo, PinDialogShowsTheConnectionsAllocatorFromEitherEnd)
{
    ComPtr<IBaseFilter> source = Make(u"Source", "o");
    ComPtr<IBaseFilter> sink = Make(u"Sink", "i");
    // The properties are count, size, alignment and prefix in that order, which gives the text
    // "Buffers 3 x 4096, align 16, prefix 8" expected below.
    GiveAllocator(FakePinAt(sink, 0), ALLOCATOR_PROPERTIES{3, 4096, 16, 8});
    Link(FakePinAt(source, 0), FakePinAt(sink, 0), MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB565));
    // Each filter has a single pin, so row 0 is one end of the connection in both passes. Only the
    // sink's input was given an allocator; from the source the dialog has to reach it through the
    // connected peer.
    for (const ComPtr<IBaseFilter>& filter : {source, sink}) {
        Shown pin;
        Show(filter.get(), [&](HWND d) {
            DoubleTapRow(d, 0);
            Later(150, [&, d] {
                if (HWND p = PinDialogOf(d)) pin = Read(p);
                TapDone();
                Later(150, [] { TapDone(); });
            });
        });
        EXPECT_EQ(pin.allocator, u"Buffers 3 x 4096, align 16, prefix 8") << (filter.get() == source.get() ? "output end" : "input end");
    }
}

TEST_F(FilterInfo, NoPinDialogWithoutASelection)
{
    ComPtr<IBaseFilter> f = Make(u"Decoder", "io");
    // A non-null start value, so the null expected at the end shows that the delayed check really
    // ran.
    HWND opened = HWND(1);
    Show(f.get(), [&](HWND d) {
        SetFocus(GetDlgItem(d, kList));
        PlatformScreenInjectKeyDown(VK_RETURN);
        Later(150, [&, d] {
            opened = PinDialogOf(d);
            // Enter may already have ended the filter dialog, in which case there is nothing left
            // to tap.
            if (IsWindow(d)) TapDone();
        });
    });
    EXPECT_EQ(opened, nullptr);
}

} // namespace
} // namespace corvane::test
