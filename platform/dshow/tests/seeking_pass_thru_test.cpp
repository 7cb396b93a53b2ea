// The seeking pass-through: forwarding to the upstream peer's IMediaSeeking
// and IMediaPosition, the unconnected and unseekable answers, its back link to
// the input pin, and aggregation into an outer object.
#include "dshow_fixture.h"

#include <atomic>

namespace {

// A pin that answers ConnectedTo (with a counted reference) and, when given
// them, IMediaSeeking and IMediaPosition; it counts its references.
class FakePin final : public IPin {
public:
    // The count starts at one for the fixture's own hold, and Release deletes nothing because the
    // pins are fixture members. A balanced test therefore brings it back to exactly one.
    std::atomic<LONG> refs{1};
    // Set by the tests without taking a reference; only ConnectedTo adds one, which its caller
    // must release.
    IPin* peer = nullptr;
    IUnknown* seeking = nullptr;  // answered for IID_IMediaSeeking
    IUnknown* position = nullptr; // answered for IID_IMediaPosition

    // A null seeking or position falls through to E_NOINTERFACE, with *ppv already cleared. That
    // is how a test makes a pin that cannot seek.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        IUnknown* itf = nullptr;
        if (riid == IID_IUnknown || riid == IID_IPin) itf = this;
        if (riid == IID_IMediaSeeking) itf = seeking;
        if (riid == IID_IMediaPosition) itf = position;
        *ppv = itf;
        if (!itf) return E_NOINTERFACE;
        // Called through the interface being returned. For the two fakes below this lands back on
        // the pin, so one counter covers all of them.
        itf->AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    STDMETHODIMP ConnectedTo(IPin** pPin) override
    {
        *pPin = peer;
        if (!peer) return VFW_E_NOT_CONNECTED;
        peer->AddRef();
        return S_OK;
    }
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_NOTIMPL; }
    STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
    STDMETHODIMP EndFlush() override { return E_NOTIMPL; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }
};

// An upstream pin's seeking: fixed answers, and a record of SetPositions.
class FakeSeeking final : public IMediaSeeking {
public:
    // The pin passed in supplies the COM identity: QueryInterface, AddRef and Release all go to
    // it. An IMediaSeeking that is not released therefore shows up as an unbalanced count on the
    // upstream pin.
    explicit FakeSeeking(IUnknown* pin) : pin_(pin) {}
    LONGLONG setCurrent = 0, setStop = 0;
    DWORD setFlags = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return pin_->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return pin_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return pin_->Release(); }
    // The comma expression stores the value first and then yields the result code; the other
    // one-line getters work the same way.
    STDMETHODIMP GetCapabilities(DWORD* p) override { return *p = AM_SEEKING_CanSeekAbsolute, S_OK; }
    // Answers S_FALSE whatever is asked, so a caller that turned every success into S_OK would be
    // noticed. The mask leaves only the absolute-seek bit, whatever other bits came in.
    STDMETHODIMP CheckCapabilities(DWORD* p) override { return *p &= AM_SEEKING_CanSeekAbsolute, S_FALSE; }
    STDMETHODIMP IsFormatSupported(const GUID* f) override
    {
        return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    STDMETHODIMP QueryPreferredFormat(GUID* f) override { return *f = TIME_FORMAT_MEDIA_TIME, S_OK; }
    STDMETHODIMP GetTimeFormat(GUID* f) override { return *f = TIME_FORMAT_MEDIA_TIME, S_OK; }
    STDMETHODIMP IsUsingTimeFormat(const GUID* f) override { return IsFormatSupported(f); }
    STDMETHODIMP SetTimeFormat(const GUID*) override { return S_OK; }
    STDMETHODIMP GetDuration(LONGLONG* p) override { return *p = 1234, S_OK; }
    STDMETHODIMP GetStopPosition(LONGLONG* p) override { return *p = 1000, S_OK; }
    STDMETHODIMP GetCurrentPosition(LONGLONG* p) override { return *p = 55, S_OK; }
    // Ignores both formats and doubles the source, so 21 comes back as 42. The result shows that
    // the source value arrived in the right argument.
    STDMETHODIMP ConvertTimeFormat(LONGLONG* t, const GUID*, LONGLONG s, const GUID*) override
    {
        return *t = s * 2, S_OK;
    }
    // Records the call for the test to read. A null pointer is stored as -1, and the two flag
    // words share one DWORD: the current position's in the low byte, the stop position's from bit
    // 8 up.
    STDMETHODIMP SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override
    {
        setCurrent = c ? *c : -1;
        setStop = s ? *s : -1;
        setFlags = cf | (sf << 8);
        return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* s) override { return *c = 55, *s = 1000, S_OK; }
    STDMETHODIMP GetAvailable(LONGLONG* e, LONGLONG* l) override { return *e = 0, *l = 1234, S_OK; }
    STDMETHODIMP SetRate(double r) override { return r > 0 ? S_OK : E_INVALIDARG; }
    STDMETHODIMP GetRate(double* r) override { return *r = 1.5, S_OK; }
    STDMETHODIMP GetPreroll(LONGLONG* p) override { return *p = 7, S_OK; }

private:
    // Not counted; the pin is a member of the same fixture and lives as long as this object.
    IUnknown* pin_;
};

// The IMediaPosition counterpart of FakeSeeking, with identity and counting left to the pin in the
// same way. Only the current position is remembered: put_CurrentPosition stores it and
// get_CurrentPosition reads it back, while the other getters give fixed values. The IDispatch
// methods answer E_NOTIMPL.
class FakePosition final : public IMediaPosition {
public:
    explicit FakePosition(IUnknown* pin) : pin_(pin) {}
    REFTIME put = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return pin_->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return pin_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return pin_->Release(); }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP get_Duration(REFTIME* p) override { return *p = 12.5, S_OK; }
    STDMETHODIMP put_CurrentPosition(REFTIME t) override { return put = t, S_OK; }
    STDMETHODIMP get_CurrentPosition(REFTIME* p) override { return *p = put, S_OK; }
    STDMETHODIMP get_StopTime(REFTIME* p) override { return *p = 12.5, S_OK; }
    STDMETHODIMP put_StopTime(REFTIME) override { return S_OK; }
    STDMETHODIMP get_PrerollTime(REFTIME* p) override { return *p = 0, S_OK; }
    STDMETHODIMP put_PrerollTime(REFTIME) override { return S_OK; }
    STDMETHODIMP put_Rate(double) override { return S_OK; }
    STDMETHODIMP get_Rate(double* p) override { return *p = 1, S_OK; }
    STDMETHODIMP CanSeekForward(LONG* p) override { return *p = OATRUE, S_OK; }
    STDMETHODIMP CanSeekBackward(LONG* p) override { return *p = OAFALSE, S_OK; }

private:
    IUnknown* pin_;
};

// Wires the chain that the tests drive: the pass-through is bound to input_, whose ConnectedTo
// gives upstream_, whose QueryInterface gives the fake seeking and position. SetUp does not call
// Init, so each test chooses when and how to bind, and one can look at the unbound state.
class SeekingTest : public DShowTest {
protected:
    void SetUp() override
    {
        DShowTest::SetUp();
        upstream_.seeking = &upstreamSeeking_;
        upstream_.position = &upstreamPosition_;
        input_.peer = &upstream_;
        passThru_ = Create<ISeekingPassThru>(CLSID_SeekingPassThru, IID_ISeekingPassThru);
        ASSERT_NE(passThru_, nullptr);
    }
    void TearDown() override
    {
        // The pass-through goes first, so that whatever it held is given back before the counts
        // are read. The null check matters because TearDown also runs after a failed assertion in
        // SetUp.
        if (passThru_) passThru_->Release();
        EXPECT_EQ(input_.refs.load(), 1) << "the input pin's references are unbalanced";
        EXPECT_EQ(upstream_.refs.load(), 1) << "the upstream pin's references are unbalanced";
        DShowTest::TearDown();
    }
    // Gives the caller a reference it must release. A failed query is reported but does not end
    // the test, so the caller has to deal with a null result.
    template <class I> I* As(REFIID iid)
    {
        I* itf = nullptr;
        EXPECT_EQ(passThru_->QueryInterface(iid, reinterpret_cast<void**>(&itf)), S_OK);
        return itf;
    }

    // unseekable_ keeps its null seeking and position, so it refuses both interfaces. TearDown
    // does not check its count; the test that uses it does.
    FakePin input_, upstream_, unseekable_;
    FakeSeeking upstreamSeeking_{&upstream_};
    FakePosition upstreamPosition_{&upstream_};
    ISeekingPassThru* passThru_ = nullptr;
};

TEST_F(SeekingTest, SeekingGoesToTheUpstreamPeer)
{
    ASSERT_EQ(passThru_->Init(FALSE, &input_), S_OK);
    EXPECT_EQ(input_.refs.load(), 1); // a back link: no reference kept on the pin
    IMediaSeeking* seeking = As<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_NE(seeking, nullptr);

    LONGLONG value = 0, stop = 0;
    EXPECT_EQ(seeking->GetDuration(&value), S_OK);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(seeking->GetCurrentPosition(&value), S_OK);
    EXPECT_EQ(value, 55);
    EXPECT_EQ(seeking->GetPositions(&value, &stop), S_OK);
    EXPECT_EQ(stop, 1000);
    // The null formats are harmless here because the fake never reads them.
    EXPECT_EQ(seeking->ConvertTimeFormat(&value, nullptr, 21, nullptr), S_OK);
    EXPECT_EQ(value, 42);
    // All eight low bits go in and one comes out, so the mask written by the peer has travelled
    // back to the caller.
    DWORD caps = 0xFF;
    EXPECT_EQ(seeking->CheckCapabilities(&caps), S_FALSE); // the peer's own success code
    EXPECT_EQ(caps, AM_SEEKING_CanSeekAbsolute);
    GUID format = GUID_NULL;
    EXPECT_EQ(seeking->GetTimeFormat(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    EXPECT_EQ(seeking->IsFormatSupported(&GUID_NULL), S_FALSE);
    EXPECT_EQ(seeking->SetRate(-1), E_INVALIDARG); // the peer's own failure
    double rate = 0;
    EXPECT_EQ(seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 1.5);

    LONGLONG current = 300, end = 900;
    // AM_SEEKING_NoPositioning is zero, so the packed flags equal the current position's flag
    // alone. The stop value 900 is still expected to arrive, since the pass-through hands pointers
    // and flags on without interpreting them.
    EXPECT_EQ(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &end, AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_EQ(upstreamSeeking_.setCurrent, 300);
    EXPECT_EQ(upstreamSeeking_.setStop, 900);
    EXPECT_EQ(upstreamSeeking_.setFlags, AM_SEEKING_AbsolutePositioning);
    seeking->Release();
}

TEST_F(SeekingTest, PositionGoesToTheUpstreamPeer)
{
    ASSERT_EQ(passThru_->Init(TRUE, &input_), S_OK);
    IMediaPosition* position = As<IMediaPosition>(IID_IMediaPosition);
    ASSERT_NE(position, nullptr);
    REFTIME t = 0;
    EXPECT_EQ(position->get_Duration(&t), S_OK);
    // Exact comparison is sound for these doubles: 12.5 and 3.25 have exact binary forms and are
    // only copied, never computed.
    EXPECT_EQ(t, 12.5);
    EXPECT_EQ(position->put_CurrentPosition(3.25), S_OK);
    EXPECT_EQ(upstreamPosition_.put, 3.25);
    LONG can = 0;
    EXPECT_EQ(position->CanSeekForward(&can), S_OK);
    EXPECT_EQ(can, OATRUE);
    UINT count = 0;
    EXPECT_EQ(position->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(position->Invoke(0, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    position->Release();
}

// Both interfaces are fetched before Init and kept throughout, so the same pointers must give a
// different answer as the binding and the peer change.
TEST_F(SeekingTest, AnswersWhenThereIsNothingToForwardTo)
{
    IMediaSeeking* seeking = As<IMediaSeeking>(IID_IMediaSeeking);
    IMediaPosition* position = As<IMediaPosition>(IID_IMediaPosition);
    LONGLONG value = 0;
    REFTIME t = 0;
    EXPECT_EQ(seeking->GetDuration(&value), E_UNEXPECTED); // before Init
    // The refused null pin must leave the object unbound, or the Init on the next line could not
    // succeed.
    EXPECT_EQ(passThru_->Init(FALSE, nullptr), E_POINTER);
    ASSERT_EQ(passThru_->Init(FALSE, &input_), S_OK);
    // The refused second Init must also leave the first binding in place; the later answers still
    // follow input_.peer.
    EXPECT_EQ(passThru_->Init(FALSE, &unseekable_), E_FAIL); // bound once

    // The peer is connected here and would write through the null pointer, so E_POINTER has to
    // come from the pass-through before it forwards anything.
    EXPECT_EQ(seeking->GetDuration(nullptr), E_POINTER);
    EXPECT_EQ(position->get_Duration(nullptr), E_POINTER);

    // Changing the peer under a live interface shows that it is looked up on each call and not
    // remembered from Init.
    input_.peer = nullptr;
    EXPECT_EQ(seeking->GetDuration(&value), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(position->get_Duration(&t), VFW_E_NOT_CONNECTED);

    input_.peer = &unseekable_; // reconnected to a peer without seeking
    // The peer's E_NOINTERFACE reaches the caller as E_NOTIMPL, which is distinct from the
    // unconnected answer.
    EXPECT_EQ(seeking->GetDuration(&value), E_NOTIMPL);
    EXPECT_EQ(position->get_Duration(&t), E_NOTIMPL);
    // ConnectedTo added a reference for each of the two calls; both must be given back although
    // the query for the interface failed.
    EXPECT_EQ(unseekable_.refs.load(), 1);

    input_.peer = &upstream_;
    EXPECT_EQ(seeking->GetDuration(&value), S_OK);
    seeking->Release();
    position->Release();
}

// An outer object that aggregates the pass-through, as an output pin does.
class Outer final : public IUnknown {
public:
    // The object lives on the test's stack, so reaching zero would delete nothing; the test only
    // reads the number.
    std::atomic<LONG> refs{1};
    // The aggregated object's own IUnknown, held with a reference that the test releases last. It
    // must be set before any interface other than IUnknown is asked for.
    IUnknown* inner = nullptr;

    // Answers IUnknown itself, which makes this object the identity of the whole, and passes the
    // rest to the inner object. No AddRef is needed on that path, because the interface returned
    // counts on this object by itself.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
};

// Walks through the COM aggregation rules in order: creation, where references are counted,
// identity, and the final release of the inner object.
TEST_F(SeekingTest, AggregatedItCountsOnItsOuterObject)
{
    Outer outer;
    // Starts non-null so that the check below proves the failed creation cleared it.
    void* none = reinterpret_cast<void*>(1);
    // An aggregated object may be created only through IID_IUnknown, since that first pointer is
    // the one IUnknown that does not delegate to the outer object.
    EXPECT_EQ(CoCreateInstance(CLSID_SeekingPassThru, &outer, CLSCTX_INPROC_SERVER, IID_IMediaSeeking, &none),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_SeekingPassThru, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    // The inner object must not count its pointer to the outer one; with each holding the other,
    // neither count could reach zero.
    EXPECT_EQ(outer.refs.load(), 1);

    ISeekingPassThru* init = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ISeekingPassThru, reinterpret_cast<void**>(&init)), S_OK);
    EXPECT_EQ(outer.refs.load(), 2); // the interface's reference is the outer object's
    ASSERT_EQ(init->Init(FALSE, &input_), S_OK);

    IMediaSeeking* seeking = nullptr;
    // Asked through the inner interface, yet the query goes to the outer object, which is why
    // IUnknown on the next interface yields the outer's address.
    ASSERT_EQ(init->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    IUnknown* identity = nullptr;
    ASSERT_EQ(seeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 1234);
    // One initial reference plus init, seeking and identity makes four.
    EXPECT_EQ(outer.refs.load(), 4);
    identity->Release();
    seeking->Release();
    init->Release();
    EXPECT_EQ(outer.refs.load(), 1);
    // This count is separate from the outer object's. It comes last because the interfaces
    // released above belong to the inner object, which ends here.
    EXPECT_EQ(outer.inner->Release(), 0u); // the outer object's final release of its part
}

} // namespace
