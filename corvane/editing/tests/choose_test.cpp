// The choosing procedures: no dialog without a choice, the dialog with
// exactly the candidates when there are two or more, ChooseAnyPin always
// asking, and the results of each way out.
#include "dialog_driver.h"
#include "fake_filter.h"

#include <editing/choose.h>
#include <editing/graph_lists.h>
#include <memory>
#include <platform/com.h>

namespace corvane::test {
namespace {

// Gives each test a dialog, an empty graph and fake filters whose pin string makes one pin per
// letter, i for input and o for output. OnDialog must be armed before the choosing call: that call
// blocks in the modal loop, and the armed step is what ends it.
class Choose : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        dialog_ = std::make_unique<SelectDialog>(kModule, owner_);
        // ASSERT_GE also accepts S_FALSE, which a thread with COM already initialised gets.
        ASSERT_GE(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), 0);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.OutVoid()),
                  S_OK);
    }
    void TearDown() override
    {
        dialog_.reset();
        // The graph and filters_ both hold references to the fakes, so both must let go before the
        // count is checked, and COM is closed only after that.
        graph_.Reset();
        filters_.clear();
        EXPECT_EQ(LiveFakeFilters(), 0) << "a reference was not released";
        CoUninitialize();
        DialogTest::TearDown();
    }
    ComPtr<IBaseFilter> Add(const std::u16string& name, const std::string& pins)
    {
        ComPtr<IBaseFilter> f = MakeFakeFilter(name, pins);
        EXPECT_EQ(graph_->AddFilter(f.get(), name.c_str()), S_OK);
        filters_.push_back(f);
        return f;
    }
    // Arms a step on the next "Select" dialog: records its entries, then acts.
    void OnDialog(std::function<void(HWND)> act)
    {
        // The guard waits 3000 ms against 150 ms for the step, so it closes the dialog only if act
        // did not.
        Guard(u"Select");
        Later(150, [this, act] {
            HWND d = OpenDialog(u"Select");
            // The contents are read before act, which may close the dialog and destroy its
            // controls.
            shown_ = ListEntries(d);
            prompt_ = ItemText(d, kSelectPrompt);
            act(d);
        });
    }
    std::vector<std::u16string> ShownNames() const
    {
        std::vector<std::u16string> names;
        for (const auto& e : shown_)
            names.push_back(e.text);
        return names;
    }
    static std::u16string PinName(IPin* pin)
    {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo hands out the owning filter with a reference; keeping it would fail the
        // leak check.
        if (info.pFilter) info.pFilter->Release();
        return info.achName;
    }

    ComPtr<IGraphBuilder> graph_;
    std::vector<ComPtr<IBaseFilter>> filters_;
    // Destroyed before the leak check: it holds its items until then.
    std::unique_ptr<SelectDialog> dialog_;
    SelectDialog& select() { return *dialog_; }
    std::vector<ListEntry> shown_;
    std::u16string prompt_;
};

TEST_F(Choose, FilterAsksAmongTheFiltersWithAFreePinOfTheDirection)
{
    ComPtr<IBaseFilter> zulu = Add(u"Zulu source", "o");
    ComPtr<IBaseFilter> sink = Add(u"Sink", "i");
    ComPtr<IBaseFilter> alpha = Add(u"Alpha source", "oo");
    ComPtr<IBaseFilter> busy = Add(u"Busy", "o");
    // This uses up the only output of Busy, so it is no candidate; Sink has just an input.
    Link(FakePinAt(busy, 0), FakePinAt(sink, 0), MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB565));

    // Row 1 is the second name in sorted order, Zulu source, although that filter was added first.
    OnDialog([](HWND d) { DoubleTapRow(d, 1); });
    ComPtr<IBaseFilter> chosen;
    ASSERT_EQ(ChooseFilter(select(), graph_.get(), PINDIR_OUTPUT, chosen.Out()), S_OK);
    EXPECT_FALSE(guardFired_);
    EXPECT_EQ(prompt_, u"Select filter");
    EXPECT_EQ(ShownNames(), (std::vector<std::u16string>{u"Alpha source", u"Zulu source"}));
    EXPECT_EQ(chosen.get(), zulu.get());

    OnDialog([](HWND d) { TapControl(d, IDCANCEL); });
    // The pointer still holds Zulu source going in, so the check below shows that an abort leaves
    // it empty.
    EXPECT_EQ(ChooseFilter(select(), graph_.get(), PINDIR_OUTPUT, chosen.Out()), E_ABORT);
    EXPECT_FALSE(chosen);
}

TEST_F(Choose, FilterTakesTheOnlyCandidateAndReportsNone)
{
    ComPtr<IBaseFilter> source = Add(u"Source", "o");
    ComPtr<IBaseFilter> sink = Add(u"Sink", "i");
    ComPtr<IBaseFilter> chosen;

    // No dialog is expected here; if one opened, the guard would close it and set guardFired_.
    Guard(u"Select", 1000);
    ASSERT_EQ(ChooseFilter(select(), graph_.get(), PINDIR_INPUT, chosen.Out()), S_OK);
    EXPECT_EQ(chosen.get(), sink.get());

    Link(FakePinAt(source, 0), FakePinAt(sink, 0), MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB565));
    EXPECT_EQ(ChooseFilter(select(), graph_.get(), PINDIR_INPUT, chosen.Out()), E_INVALIDARG);
    EXPECT_FALSE(chosen);
    EXPECT_FALSE(guardFired_) << "no dialog without a choice";
}

TEST_F(Choose, FreePinSkipsTheDialogForOneAndListsExactlyTheFreePins)
{
    ComPtr<IBaseFilter> mux = Add(u"Mux", "iioi");
    ComPtr<IBaseFilter> up = Add(u"Up", "o");
    // Pins are numbered across both directions: iioi gives inputs 0, 1 and 3 and output 2. Linking
    // pin 1 leaves inputs 0 and 3 free.
    Link(FakePinAt(up, 0), FakePinAt(mux, 1), MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB565));
    ComPtr<IPin> pin;

    Guard(u"Select", 1000);
    ASSERT_EQ(ChooseFreePin(select(), PINDIR_OUTPUT, mux.get(), pin.Out()), S_OK);
    EXPECT_EQ(pin.get(), FakePinAt(mux, 2));
    EXPECT_EQ(ChooseFreePin(select(), PINDIR_OUTPUT, up.get(), pin.Out()), E_INVALIDARG);
    EXPECT_FALSE(pin);
    EXPECT_FALSE(guardFired_);

    // Row 1 leads to pin 3, since the rows count only the free inputs, In0 and In3.
    OnDialog([](HWND d) { DoubleTapRow(d, 1); });
    ASSERT_EQ(ChooseFreePin(select(), PINDIR_INPUT, mux.get(), pin.Out()), S_OK);
    EXPECT_EQ(prompt_, u"Select pin on filter");
    EXPECT_EQ(ShownNames(), (std::vector<std::u16string>{u"In0", u"In3"}));
    EXPECT_EQ(pin.get(), FakePinAt(mux, 3));
}

TEST_F(Choose, AnyPinAlwaysAsksEvenForOnePin)
{
    ComPtr<IBaseFilter> single = Add(u"Single", "i");
    ComPtr<IBaseFilter> none = Add(u"Pinless", "");
    ComPtr<IPin> pin;

    OnDialog([](HWND d) { DoubleTapRow(d, 0); });
    ASSERT_EQ(ChooseAnyPin(select(), single.get(), pin.Out()), S_OK);
    EXPECT_FALSE(guardFired_);
    EXPECT_EQ(ShownNames(), std::vector<std::u16string>{u"In0"});
    EXPECT_EQ(pin.get(), FakePinAt(single, 0));

    // The run before picked a pin, so E_ABORT has to come from how this run ended, not from what
    // Chosen() may still hold.
    OnDialog([](HWND) { TapDone(); });
    EXPECT_EQ(ChooseAnyPin(select(), single.get(), pin.Out()), E_ABORT);
    EXPECT_FALSE(pin);

    // No pin: a success code, and nothing handed out.
    Guard(u"Select", 1000);
    EXPECT_EQ(ChooseAnyPin(select(), none.get(), pin.Out()), S_FALSE);
    EXPECT_FALSE(pin);
    EXPECT_FALSE(guardFired_);
}

TEST_F(Choose, AnyPinListsConnectedAndFreePinsInTheFiltersOrderSorted)
{
    ComPtr<IBaseFilter> f = Add(u"Filter", "io");
    ComPtr<IBaseFilter> down = Add(u"Down", "i");
    NamePin(FakePinAt(f, 0), u"Zeta in");
    NamePin(FakePinAt(f, 1), u"Alpha out");
    Link(FakePinAt(f, 1), FakePinAt(down, 0), MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB565));
    ComPtr<IPin> pin;

    OnDialog([](HWND d) { DoubleTapRow(d, 1); });
    ASSERT_EQ(ChooseAnyPin(select(), f.get(), pin.Out()), S_OK);
    // The numbers are item data: Alpha out sorts first but is pin 1, Zeta in is pin 0, so tapping
    // row 1 must lead back to item 0.
    EXPECT_EQ(shown_, (std::vector<ListEntry>{{u"Alpha out", 1}, {u"Zeta in", 0}}));
    EXPECT_EQ(PinName(pin.get()), u"Zeta in");
}

// An item whose object is not a pin.
TEST_F(Choose, AnItemOfTheWrongKindGivesEFail)
{
    // NameList items carry no object, so the dialog does end with a choice, and the failure comes
    // only when the object is asked for.
    ComPtr<IItemEnumerator> names = NameList::Make({u"only"});
    ComPtr<IPin> pin;
    OnDialog([](HWND d) { DoubleTapRow(d, 0); });
    EXPECT_EQ(ChoosePin(select(), names.get(), pin.Out()), E_FAIL);
    EXPECT_FALSE(pin);
}

} // namespace
} // namespace corvane::test
