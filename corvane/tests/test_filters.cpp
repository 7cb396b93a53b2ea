#include "test_filters.h"

#include <platform/winuser.h>

#include <atomic>
#include <memory>
#include <vector>

namespace corvane::test {

namespace {

// Raised in TestFilter's constructor and lowered in its destructor. Since a pin or video window
// reference counts on the filter, a leaked one shows up here as a filter that never died.
std::atomic<long> gLive{0};

class TestFilter;

class TestPin final : public IPin {
public:
    TestPin(TestFilter* filter, PIN_DIRECTION direction, std::u16string name)
        : filter_(filter), direction_(direction), name_(std::move(name))
    {
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPin) {
            *out = static_cast<IPin*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Connect(IPin* receive, const AM_MEDIA_TYPE* mt) override
    {
        if (!receive) return E_POINTER;
        if (peer_) return VFW_E_ALREADY_CONNECTED;
        AM_MEDIA_TYPE any{};
        HRESULT hr = receive->ReceiveConnection(this, mt ? mt : &any);
        // peer_ is set only once the other pin has accepted, so a refused connection leaves this
        // pin free to try again. The other pin has stored its own pointer back in
        // ReceiveConnection.
        if (SUCCEEDED(hr)) peer_ = ComPtr<IPin>(receive);
        return hr;
    }
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE*) override
    {
        if (!connector) return E_POINTER;
        if (peer_) return VFW_E_ALREADY_CONNECTED;
        peer_ = ComPtr<IPin>(connector);
        return S_OK;
    }
    // Drops only this pin's half of the link. The other pin keeps its peer_, and with it a
    // reference to this filter, until its own Disconnect is called, so a full break takes a call
    // on both pins.
    STDMETHODIMP Disconnect() override
    {
        if (!peer_) return S_FALSE;
        peer_.Reset();
        return S_OK;
    }
    STDMETHODIMP ConnectedTo(IPin** pin) override
    {
        if (!pin) return E_POINTER;
        *pin = peer_.get();
        if (!*pin) return VFW_E_NOT_CONNECTED;
        (*pin)->AddRef();
        return S_OK;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override
    {
        if (!direction) return E_POINTER;
        *direction = direction_;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    PIN_DIRECTION Direction() const { return direction_; }

private:
    TestFilter* filter_;  // back pointer; our count is the filter's
    PIN_DIRECTION direction_;
    std::u16string name_;
    ComPtr<IPin> peer_;
};

// A video window in the shape of a renderer's: a child window moved into the
// owner on put_Owner, placed by SetWindowPosition, shown by put_Visible.
#define NOT_IMPL_GETSET(name, type)                                          \
    STDMETHODIMP put_##name(type) override { return E_NOTIMPL; }             \
    STDMETHODIMP get_##name(type*) override { return E_NOTIMPL; }

// QueryInterface, AddRef and Release all go to outer_, so a reference taken here keeps the filter
// alive. outer_ itself is not counted, since the filter owns this object and a counted pointer
// would be a cycle. The platform windows are created on the first put_Visible, put_Owner or
// SetWindowPosition.
class TestVideoWindow final : public IVideoWindow {
public:
    explicit TestVideoWindow(IUnknown* outer) : outer_(outer) {}
    ~TestVideoWindow()
    {
        if (child_) DestroyWindow(child_);
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    NOT_IMPL_GETSET(Caption, BSTR)
    NOT_IMPL_GETSET(WindowStyle, LONG)
    NOT_IMPL_GETSET(WindowStyleEx, LONG)
    NOT_IMPL_GETSET(AutoShow, LONG)
    NOT_IMPL_GETSET(WindowState, LONG)
    NOT_IMPL_GETSET(BackgroundPalette, LONG)
    STDMETHODIMP put_Visible(LONG visible) override
    {
        Child();
        ShowWindow(child_, visible ? SW_SHOW : SW_HIDE);
        return S_OK;
    }
    // IsWindowVisible also looks at the parents. After put_Visible(OATRUE) with no owner the
    // answer is still OAFALSE, because the child sits in the hidden parking window; it turns to
    // OATRUE once the child is in a visible owner.
    STDMETHODIMP get_Visible(LONG* visible) override
    {
        *visible = child_ && IsWindowVisible(child_) ? OATRUE : OAFALSE;
        return S_OK;
    }
    NOT_IMPL_GETSET(Left, LONG)
    NOT_IMPL_GETSET(Width, LONG)
    NOT_IMPL_GETSET(Top, LONG)
    NOT_IMPL_GETSET(Height, LONG)
    STDMETHODIMP put_Owner(OAHWND owner) override
    {
        Child();
        owner_ = reinterpret_cast<HWND>(owner);
        // A null owner sends the child back to the parking window; passing null to SetParent would
        // instead make the desktop its parent.
        SetParent(child_, owner_ ? owner_ : parking_);
        return S_OK;
    }
    STDMETHODIMP get_Owner(OAHWND* owner) override
    {
        *owner = reinterpret_cast<OAHWND>(owner_);
        return S_OK;
    }
    NOT_IMPL_GETSET(MessageDrain, OAHWND)
    STDMETHODIMP get_BorderColor(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_BorderColor(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_FullScreenMode(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_FullScreenMode(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetWindowForeground(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override
    {
        Child();
        MoveWindow(child_, left, top, width, height, TRUE);
        return S_OK;
    }
    STDMETHODIMP GetWindowPosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMinIdealImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMaxIdealImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetRestorePosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP HideCursor(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP IsCursorHidden(LONG*) override { return E_NOTIMPL; }

    HWND ChildWindow() const { return child_; }

private:
    // The child lives in a hidden top-level parking window while unowned.
    void Child()
    {
        if (child_) return;
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TestVideoRenderer";
        RegisterClassW(&wc);  // a second registration fails harmlessly
        parking_ = CreateWindowExW(0, u"TestVideoRenderer", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                   nullptr);
        // A WS_CHILD window cannot be created without a parent, so parking_ has to exist first.
        child_ = CreateWindowExW(0, u"TestVideoRenderer", u"", WS_CHILD, 0, 0, 10, 10, parking_, nullptr, nullptr,
                                 nullptr);
    }
    IUnknown* outer_;
    HWND parking_ = nullptr;
    HWND child_ = nullptr;
    HWND owner_ = nullptr;
};

class TestQualProp final : public IQualProp {
public:
    explicit TestQualProp(IUnknown* outer) : outer_(outer) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }
    STDMETHODIMP get_FramesDroppedInRenderer(int* frames) override { return Count(frames, dropped_ += 1); }
    STDMETHODIMP get_FramesDrawn(int* frames) override { return Count(frames, drawn_ += 5); }
    STDMETHODIMP get_AvgFrameRate(int* rate) override { return Count(rate, 2500); }
    STDMETHODIMP get_Jitter(int* jitter) override { return Count(jitter, 0); }
    STDMETHODIMP get_AvgSyncOffset(int* offset) override { return Count(offset, 0); }
    STDMETHODIMP get_DevSyncOffset(int* offset) override { return Count(offset, 0); }

private:
    static HRESULT Count(int* out, int value)
    {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    IUnknown* outer_;
    int drawn_ = 0;
    int dropped_ = 0;
};

class TestFilter final : public IBaseFilter {
public:
    TestFilter(std::u16string name, const std::string& pins, TestFilterOptions options)
        : name_(std::move(name)), options_(options)
    {
        ++gLive;
        for (char kind : pins) {
            PIN_DIRECTION direction = kind == 'o' ? PINDIR_OUTPUT : PINDIR_INPUT;
            pins_.push_back(std::make_unique<TestPin>(this, direction, std::u16string(1, char16_t(kind))));
        }
        if (options.videoWindow) video_ = std::make_unique<TestVideoWindow>(this);
        if (options.qualProp) quality_ = std::make_unique<TestQualProp>(this);
    }
    ~TestFilter()
    {
        for (auto& pin : pins_) pin->Disconnect();
        for (auto& pin : detached_) pin->Disconnect();
        --gLive;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter)
            *out = static_cast<IBaseFilter*>(this);
        else if (iid == IID_IVideoWindow && video_)
            *out = static_cast<IVideoWindow*>(video_.get());
        else if (iid == IID_IQualProp && quality_)
            *out = static_cast<IQualProp*>(quality_.get());
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        *clsid = GUID_NULL;
        return S_OK;
    }
    STDMETHODIMP Stop() override { return SetState(State_Stopped); }
    STDMETHODIMP Pause() override { return SetState(State_Paused); }
    STDMETHODIMP Run(REFERENCE_TIME) override { return SetState(State_Running); }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override
    {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override
    {
        if (!clock) return E_POINTER;
        *clock = nullptr;
        return S_OK;
    }
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return VFW_E_NOT_FOUND; }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override
    {
        if (!info) return E_POINTER;
        if (options_.failFilterInfo) return E_FAIL;
        *info = FILTER_INFO{};
        name_.copy(info->achName, MAX_FILTER_NAME - 1);
        info->pGraph = graph_;
        if (graph_) graph_->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override
    {
        graph_ = graph;  // not counted: the graph holds us
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    std::vector<IPin*> Pins() const
    {
        std::vector<IPin*> pins;
        for (auto& pin : pins_) pins.push_back(pin.get());
        return pins;
    }
    // index is lowered only when the direction matches. With pins "ioo", output 1 skips i, passes
    // the first o as index goes from 1 to 0, and returns the second o. Null when there are too
    // few.
    IPin* Pin(PIN_DIRECTION direction, int index) const
    {
        for (auto& pin : pins_)
            if (pin->Direction() == direction && index-- == 0) return pin.get();
        return nullptr;
    }
    // Here index counts pins of both directions together, unlike in Pin, and must be in range. The
    // pin moves to detached_ before its slot is erased, so pointers to it stay valid and
    // QueryPinInfo still names this filter, while EnumPins no longer lists it. The pin at the
    // other end keeps its own peer_.
    void Detach(int index)
    {
        pins_[index]->Disconnect();
        detached_.push_back(std::move(pins_[index]));
        pins_.erase(pins_.begin() + index);
    }
    HWND VideoChild() const { return video_ ? video_->ChildWindow() : nullptr; }

private:
    HRESULT SetState(FILTER_STATE state)
    {
        state_ = state;
        return S_OK;
    }

    std::atomic<ULONG> refs_{0};
    std::u16string name_;
    TestFilterOptions options_;
    std::vector<std::unique_ptr<TestPin>> pins_;
    std::vector<std::unique_ptr<TestPin>> detached_;
    std::unique_ptr<TestVideoWindow> video_;
    std::unique_ptr<TestQualProp> quality_;
    IFilterGraph* graph_ = nullptr;
    FILTER_STATE state_ = State_Stopped;
};

// Walks a copy of the pin list taken at construction, so a pin detached afterwards is still
// returned. That pointer stays valid because filter_ keeps the filter, and with it detached_,
// alive.
class TestPinEnumerator final : public IEnumPins {
public:
    explicit TestPinEnumerator(TestFilter* filter) : owner_(filter), filter_(filter), pins_(filter->Pins()) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumPins) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        if (!pins) return E_POINTER;
        ULONG n = 0;
        for (; n < count && next_ < pins_.size(); ++n, ++next_) {
            pins[n] = pins_[next_];
            pins[n]->AddRef();
        }
        if (fetched) *fetched = n;
        // S_FALSE marks a short read, not an error. With three pins, Next(2) gives two and S_OK,
        // and the following Next(2) gives one and S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // The position may pass the end. With three pins at position 1, Skip(2) reaches 3 and is
        // S_OK; Skip(3) reaches 4 and is S_FALSE, after which Next fetches none until Reset.
        next_ += count;
        return next_ <= pins_.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins** out) override
    {
        auto* copy = new TestPinEnumerator(owner_);
        copy->next_ = next_;
        // A new enumerator starts with a count of zero, so the caller's reference is taken by
        // hand, here as in EnumPins.
        copy->AddRef();
        *out = copy;
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{0};
    TestFilter* owner_;
    ComPtr<IBaseFilter> filter_;  // keeps the pins alive
    std::vector<IPin*> pins_;
    size_t next_ = 0;
};

STDMETHODIMP_(ULONG) TestPin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) TestPin::Release() { return filter_->Release(); }

STDMETHODIMP TestPin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) return E_POINTER;
    *info = PIN_INFO{};
    info->pFilter = filter_;
    // The caller owns this reference through pFilter and must release it, or the filter never
    // dies.
    filter_->AddRef();
    info->dir = direction_;
    name_.copy(info->achName, MAX_PIN_NAME - 1);
    return S_OK;
}

STDMETHODIMP TestFilter::EnumPins(IEnumPins** pins)
{
    if (!pins) return E_POINTER;
    *pins = new TestPinEnumerator(this);
    (*pins)->AddRef();
    return S_OK;
}

TestFilter* Impl(const ComPtr<IBaseFilter>& filter) { return static_cast<TestFilter*>(filter.get()); }

} // namespace

ComPtr<IBaseFilter> MakeTestFilter(const std::u16string& name, const std::string& pins, TestFilterOptions options)
{
    return ComPtr<IBaseFilter>(new TestFilter(name, pins, options));
}

IPin* InputPin(const ComPtr<IBaseFilter>& filter, int index) { return Impl(filter)->Pin(PINDIR_INPUT, index); }
IPin* OutputPin(const ComPtr<IBaseFilter>& filter, int index) { return Impl(filter)->Pin(PINDIR_OUTPUT, index); }
void DetachPin(const ComPtr<IBaseFilter>& filter, int index) { Impl(filter)->Detach(index); }
HWND VideoChildWindow(const ComPtr<IBaseFilter>& filter) { return Impl(filter)->VideoChild(); }
long LiveTestFilters() { return gLive; }

} // namespace corvane::test
