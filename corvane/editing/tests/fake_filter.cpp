#include "fake_filter.h"

#include <editing/counted_object.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace corvane::test {
namespace {

// Raised in FakeFilter's constructor and lowered in its destructor, so it counts objects, not
// references.
std::atomic<long> g_live{0};

// FakePin only needs the name here; those of its methods that use the owner are defined after
// FakeFilter is complete.
class FakeFilter;

// An allocator that only tells its properties.
class FakeAllocator final : public Counted<IMemAllocator, IID_IMemAllocator> {
public:
    explicit FakeAllocator(const ALLOCATOR_PROPERTIES& properties) : properties_(properties) {}
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES*, ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override
    {
        *properties = properties_;
        return S_OK;
    }
    STDMETHODIMP Commit() override { return E_NOTIMPL; }
    STDMETHODIMP Decommit() override { return E_NOTIMPL; }
    STDMETHODIMP GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }

private:
    ALLOCATOR_PROPERTIES properties_;
};

// The memory input side of a fake input pin that was given an allocator.
class FakeMemInput final : public IMemInputPin {
public:
    FakeMemInput(IPin& pin, const ALLOCATOR_PROPERTIES& properties)
        : pin_(pin), allocator_(new FakeAllocator(properties))
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return pin_.QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return pin_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return pin_.Release(); }
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override
    {
        *allocator = allocator_.get();
        (*allocator)->AddRef();
        return S_OK;
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP Receive(IMediaSample*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveMultiple(IMediaSample**, LONG, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

private:
    IPin& pin_;
    ComPtr<IMemAllocator> allocator_;
};

class FakePin final : public IPin {
public:
    FakePin(FakeFilter& owner, PIN_DIRECTION direction, std::u16string name)
        : owner_(owner), direction_(direction), name_(std::move(name))
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IMemInputPin && memory_) {
            *ppv = static_cast<IMemInputPin*>(memory_.get());
        } else if (riid == IID_IUnknown || riid == IID_IPin) {
            *ppv = static_cast<IPin*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override
    {
        peer_ = nullptr;
        return S_OK;
    }
    STDMETHODIMP ConnectedTo(IPin** pin) override
    {
        *pin = peer_;
        if (!peer_) return VFW_E_NOT_CONNECTED;
        peer_->AddRef();
        return S_OK;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override
    {
        std::memset(type, 0, sizeof *type);
        if (!peer_) return VFW_E_NOT_CONNECTED;
        *type = connection_;
        return S_OK;
    }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override
    {
        *direction = direction_;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    FakeFilter& owner_;
    PIN_DIRECTION direction_;
    std::u16string name_;
    IPin* peer_ = nullptr; // not counted: both ends live as long as the test's filters
    AM_MEDIA_TYPE connection_{};
    std::vector<AM_MEDIA_TYPE> offered_;
    std::unique_ptr<FakeMemInput> memory_;
};

// Walks a private copy of the types, so a later Offer on the pin does not disturb a list already
// handed out.
class TypeList final : public IEnumMediaTypes {
public:
    explicit TypeList(std::vector<AM_MEDIA_TYPE> types) : types_(std::move(types)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IEnumMediaTypes) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP Next(ULONG n, AM_MEDIA_TYPE** out, ULONG* fetched) override
    {
        ULONG got = 0;
        for (; got < n && at_ < types_.size(); ++got, ++at_) {
            // One task memory block for each type, because the caller frees them one by one. The
            // struct is copied shallowly, so a type with a format block would share its pointer
            // with the pin; offered types must have none.
            out[got] = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
            *out[got] = types_[at_];
        }
        if (fetched) *fetched = got;
        // S_OK means the full n were delivered. With three types and n = 2, the first call gives
        // two and S_OK, the second gives one and S_FALSE.
        return got == n ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG n) override
    {
        at_ += n;
        return at_ <= types_.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumMediaTypes**) override { return E_NOTIMPL; }

private:
    // Starts at one: that reference belongs to the caller of EnumMediaTypes, which does no AddRef
    // itself.
    std::atomic<ULONG> refs_{1};
    std::vector<AM_MEDIA_TYPE> types_;
    size_t at_ = 0;
};

// Hands out the filter's pins in the order of the pin string.
class PinList final : public IEnumPins {
public:
    PinList(IBaseFilter* filter, std::vector<IPin*> pins) : filter_(filter), pins_(std::move(pins)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IEnumPins) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP Next(ULONG n, IPin** out, ULONG* fetched) override
    {
        ULONG got = 0;
        for (; got < n && at_ < pins_.size(); ++got, ++at_) {
            out[got] = pins_[at_];
            out[got]->AddRef();
        }
        if (fetched) *fetched = got;
        return got == n ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG n) override
    {
        at_ += n;
        if (at_ <= pins_.size()) return S_OK;
        // Stops at the end after too large a skip. With three pins and at_ at 2, Skip(5) gives 7,
        // which is cut back to 3 and answered with S_FALSE.
        at_ = pins_.size();
        return S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins**) override { return E_NOTIMPL; }

private:
    std::atomic<ULONG> refs_{1};
    // Keeps the filter, and with it the raw pointers in pins_, valid while the list is in use,
    // even if the caller has dropped the filter.
    ComPtr<IBaseFilter> filter_;
    std::vector<IPin*> pins_;
    size_t at_ = 0;
};

class FakeFilter final : public IBaseFilter {
public:
    FakeFilter(std::u16string name, const std::string& pins, const CLSID& clsid)
        : name_(std::move(name)), clsid_(clsid)
    {
        ++g_live;
        for (size_t i = 0; i < pins.size(); ++i) {
            // Any character other than 'o' makes an input. "ioo" gives In0, Out1 and Out2: the
            // digit is the position among all pins, not among those of one direction. A single
            // digit covers ten pins.
            const bool out = pins[i] == 'o';
            std::u16string pinName = (out ? u"Out" : u"In") + std::u16string(1, char16_t(u'0' + i));
            pins_.push_back(std::make_unique<FakePin>(*this, out ? PINDIR_OUTPUT : PINDIR_INPUT, pinName));
        }
    }
    ~FakeFilter() { --g_live; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IPersist && riid != IID_IMediaFilter &&
            riid != IID_IBaseFilter)
            return E_NOINTERFACE;
        *ppv = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        *clsid = clsid_;
        return S_OK;
    }
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP Pause() override { return S_OK; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return S_OK; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override
    {
        *state = State_Stopped;
        return S_OK;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override
    {
        *clock = nullptr;
        return S_OK;
    }
    STDMETHODIMP EnumPins(IEnumPins** pins) override
    {
        std::vector<IPin*> list;
        for (auto& pin : pins_)
            list.push_back(pin.get());
        *pins = new PinList(this, std::move(list));
        return S_OK;
    }
    STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return VFW_E_NOT_FOUND; }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override
    {
        // std::u16string::copy adds no terminator. The zeroed struct and the limit of one less
        // than the array supply it, also for a name that is cut off.
        std::memset(info, 0, sizeof *info);
        name_.copy(info->achName, MAX_FILTER_NAME - 1);
        info->pGraph = graph_;
        // The caller releases pGraph, so it needs a reference here; graph_ itself holds none.
        if (graph_) graph_->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override
    {
        // Stored without AddRef, as is usual for filters: a graph holds references to its filters,
        // and counting back would keep both alive for good.
        graph_ = graph;
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    // Starts at zero, unlike the lists: the first reference is the one taken by the ComPtr in
    // MakeFakeFilter.
    std::atomic<ULONG> refs_{0};
    std::u16string name_;
    CLSID clsid_;
    IFilterGraph* graph_ = nullptr;
    // Held by pointer, so a pin keeps its address for the life of the filter and can be lent out
    // by FakePinAt.
    std::vector<std::unique_ptr<FakePin>> pins_;
};

ULONG FakePin::AddRef()
{
    return owner_.AddRef();
}
ULONG FakePin::Release()
{
    return owner_.Release();
}

HRESULT FakePin::QueryPinInfo(PIN_INFO* info)
{
    std::memset(info, 0, sizeof *info);
    info->pFilter = &owner_;
    // The caller must release pFilter. Forgetting it leaves the filter alive, which the tests
    // notice through LiveFakeFilters.
    owner_.AddRef();
    info->dir = direction_;
    name_.copy(info->achName, MAX_PIN_NAME - 1);
    return S_OK;
}

HRESULT FakePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    *types = new TypeList(offered_);
    return S_OK;
}

FakePin* AsFake(IPin* pin)
{
    // Unchecked: the pin must come from a filter made by MakeFakeFilter.
    return static_cast<FakePin*>(pin);
}

} // namespace

ComPtr<IBaseFilter> MakeFakeFilter(const std::u16string& name, const std::string& pins, const CLSID& clsid)
{
    return ComPtr<IBaseFilter>(new FakeFilter(name, pins, clsid));
}

IPin* FakePinAt(const ComPtr<IBaseFilter>& filter, int index)
{
    // The filter must be a fake one too. An index out of range throws from at(); a negative one
    // becomes a huge size_t and throws as well.
    return static_cast<FakeFilter*>(filter.get())->pins_.at(size_t(index)).get();
}

void NamePin(IPin* pin, const std::u16string& name)
{
    AsFake(pin)->name_ = name;
}
void Offer(IPin* pin, std::vector<AM_MEDIA_TYPE> types)
{
    AsFake(pin)->offered_ = std::move(types);
}

void GiveAllocator(IPin* input, const ALLOCATOR_PROPERTIES& properties)
{
    AsFake(input)->memory_ = std::make_unique<FakeMemInput>(*input, properties);
}

void Link(IPin* a, IPin* b, const AM_MEDIA_TYPE& type)
{
    // Sets the fields directly, since Connect and ReceiveConnection are not implemented.
    // Directions are not checked. Counted peers would make two linked filters keep each other
    // alive, because a pin's reference is its filter's.
    AsFake(a)->peer_ = b;
    AsFake(b)->peer_ = a;
    AsFake(a)->connection_ = type;
    AsFake(b)->connection_ = type;
}

AM_MEDIA_TYPE MediaType(const GUID& major, const GUID& sub)
{
    // Value initialisation leaves the format pointer null and its size zero, which the shallow
    // copies in this file depend on.
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    type.subtype = sub;
    type.formattype = GUID_NULL;
    return type;
}

long LiveFakeFilters()
{
    return g_live;
}

} // namespace corvane::test
