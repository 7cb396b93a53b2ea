// The stand-in graph, filters, pins and enumerators of a mirror.
#include "mirror_graph.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <editing/counted_object.h>
#include <platform/com.h>
#include <string>
#include <vector>

namespace corvane {

namespace {

using graphfile::Utf16;

// Copies text into a fixed name field, cut to fit with its zero.
template <size_t N> void CopyName(const std::u16string& text, WCHAR (&field)[N])
{
    // With a field of 128 characters, a text of 200 gives n = 127 and the zero lands on
    // field[127]; a text of 5 gives n = 5, and what lies behind its zero is left as it was.
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), n, field);
    field[n] = 0;
}

// The enumerator of a list of one mirror's objects (the graph's filters, a
// filter's pins). It holds the mirror through owner, so the raw item
// pointers stay valid; the list never changes, so it never goes out of step.
template <class Enum, class Item, const IID& iid> class ListEnumerator final : public Counted<Enum, iid> {
public:
    // items is kept by reference, so the caller must pass a list that lives inside the object
    // graph owner keeps alive, never a temporary. at lets a clone begin in the middle.
    ListEnumerator(IUnknown* owner, const std::vector<Item*>& items, size_t at)
        : owner_(owner), items_(items), at_(at)
    {
    }
    // A new enumerator of items into *out, holding owner.
    static HRESULT Make(IUnknown* owner, const std::vector<Item*>& items, size_t at, Enum** out)
    {
        // A failed allocation arrives here as a null pointer instead of an exception, which must
        // not cross a COM call.
        return HandOutNew(new (std::nothrow) ListEnumerator(owner, items, at), out);
    }
    STDMETHODIMP Next(ULONG count, Item** out, ULONG* fetched) override
    {
        // fetched may be null only when at most one item is asked for: the return code alone then
        // tells whether it came. With more, a short answer could not be counted.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        // n and at_ advance together. With three items, at_ = 2 and count = 2, one item is
        // written, at_ becomes 3, n is 1 and the answer is S_FALSE; the next call writes nothing.
        for (; n < count && at_ < items_.size(); ++n, ++at_) {
            out[n] = items_[at_];
            // The caller owns one reference for each pointer it receives; it is counted on the
            // mirror's shared count.
            out[n]->AddRef();
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        at_ = std::min(items_.size(), at_ + count);
        return at_ < items_.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Enum** out) override
    {
        if (!out) return E_POINTER;
        // The clone starts at the current position and from then on moves independently, over the
        // same list.
        return Make(owner_.get(), items_, at_, out);
    }

private:
    // Releasing this may destroy the mirror and the list with it. That is harmless at destruction,
    // as items_ is only a reference and is not read again.
    ComPtr<IUnknown> owner_;
    const std::vector<Item*>& items_; // the mirror's own list, kept by owner_
    size_t at_;
};

// Pins point up to their filter and filters up to their graph, so these names are needed early;
// the methods that call into an owner are defined after all three classes.
class MirrorGraph;
class MirrorFilter;

class MirrorPin final : public IPin {
public:
    MirrorPin(MirrorFilter* filter, const graphfile::PinRecord& pin)
        : filter_(filter), id_(Utf16(pin.id)), name_(Utf16(pin.name)), output_(pin.output)
    {
    }
    // Links the two ends of a connection of the record.
    void ConnectTo(MirrorPin* peer, const graphfile::MediaTypeRecord* type)
    {
        // The graph's constructor calls this once for each end, with the same type. Neither
        // pointer is counted: references between pins of one mirror would keep its shared count
        // from ever reaching zero.
        peer_ = peer;
        type_ = type;
    }
    const std::u16string& Id() const { return id_; }
    bool Connected() const { return peer_ != nullptr; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Refused interfaces leave *out null, since it was cleared above.
        if (iid != IID_IUnknown && iid != IID_IPin) return E_NOINTERFACE;
        *out = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
    STDMETHODIMP ConnectedTo(IPin** pin) override
    {
        if (!pin) return E_POINTER;
        *pin = peer_;
        // *pin is already null here, so an unconnected pin never leaves the caller a stale
        // pointer.
        if (!peer_) return VFW_E_NOT_CONNECTED;
        peer_->AddRef();
        return S_OK;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override
    {
        if (!mt) return E_POINTER;
        *mt = AM_MEDIA_TYPE{};
        // The structure was cleared first, so a caller that frees it after this failure finds no
        // format block.
        if (!peer_ || !type_) return VFW_E_NOT_CONNECTED;
        *mt = graphfile::MediaTypeView(*type_);
        // The caller frees the format block with CoTaskMemFree, so it must not receive a pointer
        // into the record. The pointer is dropped before the size is tested, so an empty format
        // goes out as null with size 0.
        mt->pbFormat = nullptr;
        if (mt->cbFormat == 0) return S_OK;
        mt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(mt->cbFormat));
        if (!mt->pbFormat) {
            // Size and pointer must agree even on failure: a null block goes with a size of 0.
            mt->cbFormat = 0;
            return E_OUTOFMEMORY;
        }
        std::memcpy(mt->pbFormat, type_->format.data(), mt->cbFormat);
        return S_OK;
    }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override
    {
        if (!direction) return E_POINTER;
        *direction = output_ ? PINDIR_OUTPUT : PINDIR_INPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override
    {
        if (!id) return E_POINTER;
        *id = static_cast<LPWSTR>(CoTaskMemAlloc((id_.size() + 1) * sizeof(WCHAR)));
        if (!*id) return E_OUTOFMEMORY;
        // The extra character is the terminating zero: an id of two characters copies three. The
        // caller frees the copy with CoTaskMemFree.
        std::copy(id_.c_str(), id_.c_str() + id_.size() + 1, *id);
        return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_NOTIMPL; }
    STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
    STDMETHODIMP EndFlush() override { return E_NOTIMPL; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

private:
    MirrorFilter* filter_; // the owner; its count is ours
    std::u16string id_;
    std::u16string name_;
    bool output_;
    MirrorPin* peer_ = nullptr;                        // a pin of the same mirror
    const graphfile::MediaTypeRecord* type_ = nullptr; // in the mirror's record
};

class MirrorFilter final : public IBaseFilter {
public:
    MirrorFilter(MirrorGraph* graph, const graphfile::FilterRecord& filter)
        : graph_(graph), name_(Utf16(filter.name)), clsid_(filter.clsid)
    {
        // Each pin is allocated separately, so its address stays the same when pins_ grows;
        // pinList_, the peers and callers rely on that. Both lists keep the record's pin order.
        for (const graphfile::PinRecord& pin : filter.pins) {
            pins_.push_back(std::make_unique<MirrorPin>(this, pin));
            pinList_.push_back(pins_.back().get());
        }
    }
    MirrorPin* Pin(const std::u16string& id) const
    {
        // The comparison is exact, and of two pins with the same id the first in the record is
        // found.
        for (const auto& pin : pins_)
            if (pin->Id() == id) return pin.get();
        return nullptr;
    }
    const std::u16string& Name() const { return name_; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IBaseFilter derives from the other three in a single chain, so one pointer serves all
        // four.
        if (iid != IID_IUnknown && iid != IID_IPersist && iid != IID_IMediaFilter && iid != IID_IBaseFilter)
            return E_NOINTERFACE;
        *out = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_POINTER;
        *clsid = clsid_;
        return S_OK;
    }
    STDMETHODIMP Stop() override { return E_NOTIMPL; }
    STDMETHODIMP Pause() override { return E_NOTIMPL; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumPins(IEnumPins** out) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** out) override
    {
        if (!id || !out) return E_POINTER;
        *out = Pin(id);
        // Pin() gave null, so *out is already cleared for the caller.
        if (!*out) return VFW_E_NOT_FOUND;
        (*out)->AddRef();
        return S_OK;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

private:
    MirrorGraph* graph_; // the owner; its count is ours
    std::u16string name_;
    CLSID clsid_;
    std::vector<std::unique_ptr<MirrorPin>> pins_;
    std::vector<IPin*> pinList_; // the same pins, as the enumerator hands them out
};

class MirrorGraph final : public IGraphBuilder {
public:
    explicit MirrorGraph(const graphfile::GraphRecord& record) : record_(record)
    {
        // The loops read record_, not the parameter: the pins keep pointers to its media types,
        // which must live as long as the mirror.
        for (const graphfile::FilterRecord& filter : record_.filters) {
            filters_.push_back(std::make_unique<MirrorFilter>(this, filter));
            filterList_.push_back(filters_.back().get());
        }
        // Connections come after all filters, because either end may name a filter anywhere in the
        // list.
        for (const graphfile::ConnectionRecord& c : record_.connections) {
            MirrorPin* from = FindPin(c.from);
            MirrorPin* to = FindPin(c.to);
            // A pin has one peer at most, so the first connection wins: after A to B, a record
            // entry A to C is skipped and C stays unconnected. Skipping whole entries keeps every
            // link mutual.
            if (!from || !to || from->Connected() || to->Connected()) continue;
            from->ConnectTo(to, &c.mediaType);
            to->ConnectTo(from, &c.mediaType);
        }
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IFilterGraph && iid != IID_IGraphBuilder) return E_NOINTERFACE;
        *out = static_cast<IGraphBuilder*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is read once, from the decrement itself, so only one thread can see zero;
        // after the delete no member may be touched, hence the local copy.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters** out) override
    {
        if (!out) return E_POINTER;
        // The enumerator gets the graph as its owner, so it may outlive the caller's own reference
        // to the graph.
        return ListEnumerator<IEnumFilters, IBaseFilter, IID_IEnumFilters>::Make(this, filterList_, 0, out);
    }
    STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** out) override
    {
        if (!name || !out) return E_POINTER;
        *out = nullptr;
        // With duplicate names the first filter in the record's order is returned.
        for (const auto& filter : filters_)
            if (filter->Name() == name) {
                *out = filter.get();
                filter->AddRef();
                return S_OK;
            }
        return VFW_E_NOT_FOUND;
    }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
    STDMETHODIMP Connect(IPin*, IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP Abort() override { return E_NOTIMPL; }
    STDMETHODIMP ShouldOperationContinue() override { return E_NOTIMPL; }

private:
    MirrorPin* FindPin(const graphfile::PinRef& ref) const
    {
        // The index comes from the record and is checked before use: with three filters, index 3
        // gives null and the constructor drops that connection.
        return ref.filter < filters_.size() ? filters_[ref.filter]->Pin(Utf16(ref.pin)) : nullptr;
    }

    std::atomic<ULONG> refs_{1};          // the creator's reference; every object of the mirror counts here
    // A copy, so the caller's record may go once the mirror is made; being const, it never moves
    // the types the pins point at.
    const graphfile::GraphRecord record_; // the media types the pins point at
    std::vector<std::unique_ptr<MirrorFilter>> filters_;
    std::vector<IBaseFilter*> filterList_; // the same filters, as the enumerator hands them out
};

// Counting climbs from pin to filter to graph. If a caller holds the graph (1) and takes a pin
// (2), releasing the graph leaves 1 and everything alive; releasing the pin then deletes the whole
// mirror.
ULONG MirrorPin::AddRef()
{
    return filter_->AddRef();
}
ULONG MirrorPin::Release()
{
    return filter_->Release();
}

HRESULT MirrorPin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    // The caller must release info->pFilter; while it does not, the whole mirror stays alive.
    filter_->AddRef();
    info->dir = output_ ? PINDIR_OUTPUT : PINDIR_INPUT;
    CopyName(name_, info->achName);
    return S_OK;
}

ULONG MirrorFilter::AddRef()
{
    return graph_->AddRef();
}
ULONG MirrorFilter::Release()
{
    return graph_->Release();
}

HRESULT MirrorFilter::EnumPins(IEnumPins** out)
{
    if (!out) return E_POINTER;
    return ListEnumerator<IEnumPins, IPin, IID_IEnumPins>::Make(static_cast<IGraphBuilder*>(graph_), pinList_, 0, out);
}

HRESULT MirrorFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info) return E_POINTER;
    CopyName(name_, info->achName);
    info->pGraph = graph_;
    // As with a pin's filter, the caller releases this pGraph reference itself.
    graph_->AddRef();
    return S_OK;
}

} // namespace

GraphRef MakeMirrorGraph(const graphfile::GraphRecord& record)
{
    // The count starts at 1 for the creator, and Attach takes over that reference; adding another
    // here would keep the mirror from ever being deleted.
    return GraphRef::Attach(new MirrorGraph(record));
}

} // namespace corvane
