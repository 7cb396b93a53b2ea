/*
 * Implements in-memory DirectShow filters whose pins connect without moving any media. A filter
 * builds its pins from the kind's letter string and owns them for its whole life, while each pin
 * forwards its reference count to the filter. A connection starts at an output pin's Connect,
 * which asks the input's ReceiveConnection and records the peer when that succeeds. Enumerators
 * work on a list of pins taken at creation and hold a reference on the filter so that the list
 * stays valid. Filters and enumerators start with a count of zero, so whoever creates one must
 * take the first reference.
 */
#include "edit_filters.h"

#include <platform/com.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <memory>
#include <vector>

namespace corvane::test {

namespace {

class EditFilter;

// A task-memory copy of text, as QueryId and GetCurFile hand out.
HRESULT TaskCopy(const std::u16string& text, LPWSTR* out)
{
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), *out);
    (*out)[text.size()] = 0;
    return S_OK;
}

// One end of a connection. A pin has no lifetime of its own: holding a reference to it holds the
// whole filter, and releasing the last one deletes the filter together with all its pins.
class EditPin final : public IPin {
public:
    EditPin(EditFilter* filter, PIN_DIRECTION direction, std::u16string name, bool refuse)
        : filter_(filter), direction_(direction), name_(std::move(name)), refuse_(refuse)
    {
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IPin) return E_NOINTERFACE;
        *out = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    // Defined below EditFilter, since the class is still incomplete here.
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Connects from the output side only. The peer is stored after the receiver has agreed, so a
    // refusal such as VFW_E_TYPE_NOT_ACCEPTED leaves this pin unconnected and its code goes back
    // to the caller unchanged.
    STDMETHODIMP Connect(IPin* receive, const AM_MEDIA_TYPE* mt) override
    {
        if (!receive) return E_POINTER;
        if (peer_) return VFW_E_ALREADY_CONNECTED;
        if (direction_ != PINDIR_OUTPUT) return E_UNEXPECTED;
        // Stands in for a null type, so that the receiver gets a valid pointer.
        AM_MEDIA_TYPE any{};
        HRESULT hr = receive->ReceiveConnection(this, mt ? mt : &any);
        if (SUCCEEDED(hr)) peer_ = ComPtr<IPin>(receive);
        return hr;
    }
    // Records the connector before Connect records this pin. The two pins then hold each other's
    // filters, and that cycle lasts until the pins are disconnected.
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE*) override
    {
        if (!connector) return E_POINTER;
        if (peer_) return VFW_E_ALREADY_CONNECTED;
        if (refuse_) return VFW_E_TYPE_NOT_ACCEPTED;
        peer_ = ComPtr<IPin>(connector);
        return S_OK;
    }
    // Clears this side only. To end a connection the caller must disconnect the peer as well, or
    // the peer still reports itself connected and keeps this filter alive.
    STDMETHODIMP Disconnect() override
    {
        if (!peer_) return S_FALSE;
        peer_.Reset();
        return S_OK;
    }
    // The caller releases the pin it gets; with no connection the out pointer is set to null.
    STDMETHODIMP ConnectedTo(IPin** pin) override
    {
        if (!pin) return E_POINTER;
        *pin = peer_.get();
        if (!*pin) return VFW_E_NOT_CONNECTED;
        (*pin)->AddRef();
        return S_OK;
    }
    // Any type is agreed, and answered as an empty one.
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override
    {
        if (!mt) return E_POINTER;
        *mt = AM_MEDIA_TYPE{};
        return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
    }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override
    {
        if (!direction) return E_POINTER;
        *direction = direction_;
        return S_OK;
    }
    // The id is the name.
    STDMETHODIMP QueryId(LPWSTR* id) override { return TaskCopy(name_, id); }
    const std::u16string& Name() const { return name_; }
    // A refusing pin answers S_FALSE, which is a success code, so callers have to compare with
    // S_OK and not use SUCCEEDED.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return refuse_ ? S_FALSE : S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

private:
    EditFilter* filter_;  // back pointer; our count is the filter's
    PIN_DIRECTION direction_;
    std::u16string name_;
    bool refuse_;
    ComPtr<IPin> peer_;
};

// Offers the file interfaces according to its kind, though the class implements both in every
// case. Stream control calls succeed without changing anything.
class EditFilter final : public IBaseFilter, public IFileSourceFilter, public IFileSinkFilter {
public:
    explicit EditFilter(const EditFilterKind& kind) : kind_(kind)
    {
        int in = 0, out = 0;
        // Pins are created in the order of the letters and numbered per direction: "iioo" gives
        // In0, In1, Out0, Out1. A letter other than 'i' makes an output. The number is a single
        // character, which leaves room for ten pins in each direction.
        for (const char* p = kind.pins; *p; ++p) {
            const bool input = *p == 'i';
            std::u16string name = input ? u"In" : u"Out";
            name.push_back(char16_t(u'0' + (input ? in++ : out++)));
            pins_.push_back(std::make_unique<EditPin>(this, input ? PINDIR_INPUT : PINDIR_OUTPUT, name,
                                                      input && kind.refuseInputs));
        }
    }
    ~EditFilter()
    {
        for (auto& pin : pins_) pin->Disconnect();
    }

    // IUnknown is answered through the IBaseFilter base, so every query for it yields the same
    // pointer, as COM identity requires. A file interface whose flag is off is reported as
    // E_NOINTERFACE.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter)
            *out = static_cast<IBaseFilter*>(this);
        else if (iid == IID_IFileSourceFilter && kind_.fileSource)
            *out = static_cast<IFileSourceFilter*>(this);
        else if (iid == IID_IFileSinkFilter && kind_.fileSink)
            *out = static_cast<IFileSinkFilter*>(this);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // Kept in a local because refs_ must not be read once the object is deleted.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // The class of kEditClasses this kind is, GUID_NULL for a kind of a test's own.
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        *clsid = GUID_NULL;
        // Compares the text of the names, so a copied kind is still recognised.
        for (const EditClass& c : kEditClasses)
            if (std::u16string_view(c.kind.name) == kind_.name) *clsid = *c.clsid;
        return S_OK;
    }
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP Pause() override { return S_OK; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return S_OK; }
    // Reports stopped even after Run or Pause, as no state is kept.
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override
    {
        if (!state) return E_POINTER;
        *state = State_Stopped;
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
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override
    {
        if (!info) return E_POINTER;
        *info = FILTER_INFO{};
        // Copies at most MAX_FILTER_NAME - 1 characters; the zeroed structure supplies the
        // terminator.
        graphName_.copy(info->achName, MAX_FILTER_NAME - 1);
        info->pGraph = graph_;
        // The caller releases pGraph, which is null while the filter is in no graph.
        if (graph_) graph_->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override
    {
        graph_ = graph;  // not counted: the graph holds us
        // A std::u16string cannot be built from a null pointer, hence the empty name.
        graphName_ = name ? name : u"";
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    // Both file interfaces answer the last file given.
    STDMETHODIMP Load(LPCOLESTR file, const AM_MEDIA_TYPE*) override
    {
        file_ = file ? file : u"";
        return S_OK;
    }
    STDMETHODIMP SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE*) override { return Load(file, nullptr); }
    STDMETHODIMP GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override
    {
        if (mt) *mt = AM_MEDIA_TYPE{};
        // An empty name counts as no file given.
        if (file_.empty()) return E_FAIL;
        return TaskCopy(file_, file);
    }

    // Borrowed pointers in creation order, valid as long as the filter lives.
    std::vector<IPin*> Pins() const
    {
        std::vector<IPin*> pins;
        for (auto& pin : pins_) pins.push_back(pin.get());
        return pins;
    }

private:
    std::atomic<ULONG> refs_{0};
    EditFilterKind kind_;
    std::vector<std::unique_ptr<EditPin>> pins_;
    IFilterGraph* graph_ = nullptr;
    std::u16string graphName_;
    std::u16string file_;
};

// Walks a filter's pins from its own position.
class EditPinEnumerator final : public IEnumPins {
public:
    explicit EditPinEnumerator(EditFilter* filter, size_t next = 0)
        : owner_(filter), filter_(static_cast<IBaseFilter*>(filter)), pins_(filter->Pins()), next_(next)
    {
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IEnumPins) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Each pin handed out carries a reference for the caller. Asking for three pins with two left
    // stores two, sets fetched to 2 and returns S_FALSE.
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        if (!pins) return E_POINTER;
        ULONG n = 0;
        for (; n < count && next_ < pins_.size(); ++n, ++next_) {
            pins[n] = pins_[next_];
            pins[n]->AddRef();
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // The position may pass the end: with two pins, Skip(2) from the start succeeds and
        // Skip(3) returns S_FALSE. Next then yields nothing until Reset.
        next_ += count;
        return next_ <= pins_.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    // The clone starts at the current position and moves independently afterwards.
    STDMETHODIMP Clone(IEnumPins** out) override
    {
        if (!out) return E_POINTER;
        *out = new EditPinEnumerator(owner_, next_);
        (*out)->AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{0};
    // Same object as filter_, kept with its concrete type because Clone needs an EditFilter.
    EditFilter* owner_;
    ComPtr<IBaseFilter> filter_;  // keeps the pins alive
    std::vector<IPin*> pins_;
    size_t next_ = 0;
};

STDMETHODIMP_(ULONG) EditPin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) EditPin::Release() { return filter_->Release(); }

STDMETHODIMP EditPin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) return E_POINTER;
    *info = PIN_INFO{};
    info->pFilter = static_cast<IBaseFilter*>(filter_);
    // This reference belongs to the caller, who has to release pFilter.
    info->pFilter->AddRef();
    info->dir = direction_;
    name_.copy(info->achName, MAX_PIN_NAME - 1);
    return S_OK;
}

STDMETHODIMP EditFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    for (auto& p : pins_)
        if (p->Name() == id) {
            *pin = p.get();
            p->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP EditFilter::EnumPins(IEnumPins** pins)
{
    if (!pins) return E_POINTER;
    *pins = new EditPinEnumerator(this);
    (*pins)->AddRef();
    return S_OK;
}

} // namespace

ComPtr<IBaseFilter> MakeEditFilter(const EditFilterKind& kind)
{
    return ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(new EditFilter(kind)));
}

// The cast holds only for filters made directly by MakeEditFilter. An index out of range throws
// std::out_of_range from at(), a negative one included, since it turns into a very large size_t.
IPin* EditPin(IBaseFilter* filter, int index)
{
    return static_cast<EditFilter*>(filter)->Pins().at(size_t(index));
}

} // namespace corvane::test
