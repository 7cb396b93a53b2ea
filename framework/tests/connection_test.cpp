// The connection protocol of PinBase: which types are tried in which order,
// the precedence of the results, the undoing of failed attempts, and the
// pin's IPin queries. Every test ends with all references and task memory
// returned (checked in TearDown).
#include <gtest/gtest.h>

#include <framework/module_state.h>

#include "test_filter.h"
#include "test_types.h"

namespace framework::testing {
namespace {

// The three kA types differ only in their subtype. kB2None has another major type and FORMAT_None
// but shares Test2 with kA2, so a list of tested subtypes cannot tell those two apart by itself.
const AM_MEDIA_TYPE kA1 = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);
const AM_MEDIA_TYPE kA2 = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test2);
const AM_MEDIA_TYPE kA3 = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test3);
const AM_MEDIA_TYPE kB2None = MakeType(MEDIATYPE_TestB, MEDIASUBTYPE_Test2, FORMAT_None);

// Gives the same answer for whatever type is asked about. Some tests pass S_FALSE, a success code
// that the pins must still treat as a refusal.
std::function<HRESULT(const AM_MEDIA_TYPE&)> Refuse(HRESULT hr)
{
    return [hr](const AM_MEDIA_TYPE&) { return hr; };
}
// Looks at the subtype alone, so major type and format play no part in the answer. Other subtypes
// get the given code, which lets a test choose between a generic and a specific refusal.
std::function<HRESULT(const AM_MEDIA_TYPE&)> AcceptOnly(REFGUID sub, HRESULT otherwise = VFW_E_TYPE_NOT_ACCEPTED)
{
    // REFGUID is a reference, and the returned function outlives this call, so the lambda has to
    // capture a copy.
    GUID wanted = sub;
    return [wanted, otherwise](const AM_MEDIA_TYPE& mt) { return mt.subtype == wanted ? S_OK : otherwise; };
}

// Two filters with one pin each: out on source connects to in on sink. The raw pin pointers are
// valid only while the filters live, so they must not be used once the references are reset.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = source->AddOutput(u"Out");
        in = sink->AddInput(u"In");
    }
    void TearDown() override
    {
        // Stopping comes first because a pin of a running filter refuses Disconnect with
        // VFW_E_NOT_STOPPED. Only source is ever run by these tests, so sink needs no Stop.
        source->Stop();
        // Both sides are disconnected whether or not the test left a connection. An unconnected
        // pin answers S_FALSE, which is ignored here.
        out->Disconnect();
        in->Disconnect();
        EXPECT_FALSE(out->IsConnected() || in->IsConnected());
        // The filters must go before the counts are compared, and after the last use of out and
        // in.
        source.ref.Reset();
        sink.ref.Reset();
        EXPECT_EQ(LiveObjectCount(), objects);
        EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
    }
    // Checks a connection from both ends. A failing ASSERT leaves only this helper, and the
    // calling test carries on.
    void ExpectConnectedWith(REFGUID sub)
    {
        ASSERT_TRUE(out->IsConnected());
        ASSERT_TRUE(in->IsConnected());
        EXPECT_EQ(out->ConnectedPin(), in->AsPin());
        EXPECT_EQ(in->ConnectedPin(), out->AsPin());
        AM_MEDIA_TYPE mt;
        ASSERT_EQ(in->ConnectionMediaType(&mt), S_OK);
        EXPECT_EQ(mt.subtype, sub);
        // The caller owns what ConnectionMediaType put into the copy. Left uncleared, its task
        // memory could show up in TearDown's block count.
        ClearMediaType(mt);
        EXPECT_EQ(out->MediaType().subtype, sub);
    }

    // Members are built in declaration order, so com exists before the filters and is destroyed
    // after them. The two counts are taken before the filters are made, which is why TearDown can
    // expect exactly these values again.
    ComScope com;
    LONG objects = LiveObjectCount();
    long blocks = PlatformTaskMemBlockCount();
    TestFilter::Made source = TestFilter::Make();
    TestFilter::Made sink = TestFilter::Make();
    TestOutputPin* out = nullptr;
    TestInputPin* in = nullptr;
};

TEST_F(ConnectionTest, CompleteTypeIsTriedAloneWithoutEnumerating)
{
    // The receiver offers a different type on purpose: had Connect consulted this list, Test2
    // could have been tried, and the enumeration counters would not be 0.
    in->types.offered = {kA2};
    ASSERT_EQ(out->Connect(in->AsPin(), &kA1), S_OK);
    ExpectConnectedWith(MEDIASUBTYPE_Test1);
    EXPECT_EQ(in->types.enumerations + out->types.enumerations, 0);
    // One entry means the receiver checked the type once during the whole connection.
    EXPECT_EQ(in->types.tested, std::vector<GUID>{MEDIASUBTYPE_Test1});
}

TEST_F(ConnectionTest, PartialTypeTriesReceiverTypesFirstThenOwnMatchingOnes)
{
    // kB2None sits between the two matching types to show that it is skipped, not merely that
    // enumeration stops at it.
    in->types.offered = {kA1, kB2None, kA3};
    out->types.offered = {kA2};
    out->types.accept = Refuse(VFW_E_TYPE_NOT_ACCEPTED);
    // GUID_NULL acts as a wildcard for major type and subtype, so only the format filters: the kA
    // types match FORMAT_Test and kB2None does not.
    const AM_MEDIA_TYPE pattern = MakeType(GUID_NULL, GUID_NULL, FORMAT_Test);
    EXPECT_EQ(out->Connect(in->AsPin(), &pattern), VFW_E_NO_ACCEPTABLE_TYPES);
    // Test1 and Test3 come from the receiver's list, then Test2 from the output's own kA2. Had
    // kB2None been tried, a Test2 would stand between the first two.
    EXPECT_EQ(out->types.tested, (std::vector<GUID>{MEDIASUBTYPE_Test1, MEDIASUBTYPE_Test3, MEDIASUBTYPE_Test2}));
    EXPECT_TRUE(in->types.tested.empty());   // never reached ReceiveConnection

    out->types.tested.clear();
    // Now kA1 is refused, kB2None is filtered out and kA3 connects, so the output's own list is
    // not needed. The enumeration counter is not cleared between the rounds and therefore stays at
    // 1.
    out->types.accept = AcceptOnly(MEDIASUBTYPE_Test3);
    ASSERT_EQ(out->Connect(in->AsPin(), &pattern), S_OK);
    ExpectConnectedWith(MEDIASUBTYPE_Test3);
    EXPECT_EQ(out->types.enumerations, 1);   // only the first round used its own list
}

TEST_F(ConnectionTest, NoTypeGivenTriesEveryType)
{
    // With no pattern even a FORMAT_None type is a candidate. The receiver's list is opened once
    // and yields no connection, then this type from the output's own list succeeds.
    out->types.offered = {kB2None};
    in->types.accept = AcceptOnly(MEDIASUBTYPE_Test2);
    ASSERT_EQ(out->Connect(in->AsPin(), nullptr), S_OK);
    ExpectConnectedWith(MEDIASUBTYPE_Test2);
    EXPECT_EQ(in->types.enumerations, 1);
}

// Which failure Connect reports when no type connects.
TEST_F(ConnectionTest, ResultPrecedenceWhenEveryTypeFails)
{
    // One row sets the lists both pins offer and their answers. A null accept function means the
    // pin refuses nothing by itself.
    struct Case {
        const char* what;
        std::vector<AM_MEDIA_TYPE> receiverTypes, ownTypes;
        std::function<HRESULT(const AM_MEDIA_TYPE&)> receiverAccept, ownAccept;
        HRESULT expected;
    };
    // In the second row kA1 passes the output, the receiver answers E_ACCESSDENIED, and the
    // generic refusal of kA2 does not replace it. The third row drops the own types, and the same
    // failure is no longer reported. In the fifth, E_INVALIDARG counts as generic, so the later
    // E_ABORT is the result.
    const Case cases[] = {
        {"no types anywhere", {}, {}, nullptr, nullptr, VFW_E_NO_ACCEPTABLE_TYPES},
        {"receiver refuses specifically, own types refused generically", {kA1}, {kA2},
         Refuse(E_ACCESSDENIED), AcceptOnly(MEDIASUBTYPE_Test1), E_ACCESSDENIED},
        {"receiver refuses specifically, no own types", {kA1}, {}, Refuse(E_ACCESSDENIED), nullptr,
         VFW_E_NO_ACCEPTABLE_TYPES},
        {"generic refusals only", {kA1}, {kA2}, Refuse(E_FAIL), Refuse(S_FALSE), VFW_E_NO_ACCEPTABLE_TYPES},
        {"own type refused specifically", {kA1}, {kA2}, Refuse(E_INVALIDARG),
         AcceptOnly(MEDIASUBTYPE_Test1, E_ABORT), E_ABORT},
        {"first specific failure wins", {kA1, kA2}, {kA3}, nullptr,
         [](const AM_MEDIA_TYPE& mt) {
             // kA1 yields E_ABORT, kA2 yields E_ACCESSDENIED and kA3 a generic S_FALSE; the
             // earliest specific code, E_ABORT, must survive the other two.
             if (mt.subtype == MEDIASUBTYPE_Test1) return E_ABORT;
             return mt.subtype == MEDIASUBTYPE_Test2 ? E_ACCESSDENIED : S_FALSE;
         },
         E_ABORT},
    };
    for (const Case& c : cases) {
        in->types.offered = c.receiverTypes;
        out->types.offered = c.ownTypes;
        in->types.accept = c.receiverAccept;
        out->types.accept = c.ownAccept;
        EXPECT_EQ(out->Connect(in->AsPin(), nullptr), c.expected) << c.what;
        // The rows share one pair of pins, so a connection left over from one row would spoil the
        // next with VFW_E_ALREADY_CONNECTED.
        EXPECT_FALSE(out->IsConnected() || in->IsConnected()) << c.what;
    }
}

TEST_F(ConnectionTest, AlreadyConnectedComesBeforeNotStopped)
{
    TestOutputPin* spare = source->AddOutput(u"Spare");
    ASSERT_EQ(out->Connect(in->AsPin(), &kA1), S_OK);
    ASSERT_EQ(source->Run(0), S_OK);
    // Here both reasons apply, since out is connected and its filter runs; the connection is
    // reported. The unconnected spare pin then shows the state check alone.
    EXPECT_EQ(out->Connect(in->AsPin(), &kA1), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(spare->Connect(in->AsPin(), &kA1), VFW_E_NOT_STOPPED);
    EXPECT_EQ(out->Disconnect(), VFW_E_NOT_STOPPED);
    // Disconnect checks the state before the connection: the unconnected spare gets
    // VFW_E_NOT_STOPPED now and S_FALSE once the filter is stopped.
    EXPECT_EQ(spare->Disconnect(), VFW_E_NOT_STOPPED);
    // A null peer is reported ahead of both other errors, although out is still connected and
    // running.
    EXPECT_EQ(out->Connect(nullptr, &kA1), E_POINTER);
    ASSERT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(spare->Disconnect(), S_FALSE);
    EXPECT_EQ(out->Disconnect(), S_OK);
    EXPECT_EQ(out->Allocator(), nullptr);   // ReleasePeer let the allocator go
}

TEST_F(ConnectionTest, PinsOfOneDirectionCannotConnect)
{
    TestInputPin* other = sink->AddInput(u"Other");
    // The direction is checked on the calling side and again in ReceiveConnection, so a peer that
    // calls the receiver directly is refused too.
    EXPECT_EQ(other->Connect(in->AsPin(), &kA1), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(in->ReceiveConnection(other->AsPin(), &kA1), VFW_E_INVALID_DIRECTION);
    EXPECT_FALSE(other->IsConnected() || in->IsConnected());
}

TEST_F(ConnectionTest, ReceiveConnectionChecksInOrder)
{
    EXPECT_EQ(in->ReceiveConnection(nullptr, &kA1), E_POINTER);
    EXPECT_EQ(in->ReceiveConnection(out->AsPin(), nullptr), E_POINTER);
    in->types.accept = Refuse(E_FAIL);
    // E_FAIL and S_FALSE are generic refusals and both become VFW_E_TYPE_NOT_ACCEPTED, while
    // E_ACCESSDENIED below is passed on unchanged.
    EXPECT_EQ(in->ReceiveConnection(out->AsPin(), &kA1), VFW_E_TYPE_NOT_ACCEPTED);
    in->types.accept = Refuse(S_FALSE);
    EXPECT_EQ(in->ReceiveConnection(out->AsPin(), &kA1), VFW_E_TYPE_NOT_ACCEPTED);
    in->types.accept = Refuse(E_ACCESSDENIED);
    EXPECT_EQ(in->ReceiveConnection(out->AsPin(), &kA1), E_ACCESSDENIED);
    EXPECT_FALSE(in->IsConnected());
    in->types.accept = nullptr;
    ASSERT_EQ(in->ReceiveConnection(out->AsPin(), &kA1), S_OK);
    // The type is still acceptable, so the existing connection alone causes this failure.
    EXPECT_EQ(in->ReceiveConnection(out->AsPin(), &kA1), VFW_E_ALREADY_CONNECTED);
}

TEST_F(ConnectionTest, FailedFinishConnectionUndoesBothSides)
{
    // Failing for any allocator leaves no fallback: the peer's and the pin's own are both tried,
    // then the connection fails after the receiver has already accepted it.
    out->sizeFails = [](IMemAllocator*) { return true; };
    // A complete type is tried alone, so its own E_FAIL comes back instead of
    // VFW_E_NO_ACCEPTABLE_TYPES.
    EXPECT_EQ(out->Connect(in->AsPin(), &kA1), E_FAIL);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());   // disconnected again after its ReceiveConnection
    EXPECT_EQ(out->sized.size(), 2u);  // the peer's allocator, then our own
}

TEST_F(ConnectionTest, QueryAcceptTurnsRefusalsIntoFalse)
{
    in->types.accept = Refuse(E_FAIL);
    // S_FALSE is a success code, so callers must compare with S_OK; a SUCCEEDED test would take
    // this refusal for acceptance.
    EXPECT_EQ(in->QueryAccept(&kA1), S_FALSE);
    in->types.accept = Refuse(S_FALSE);
    EXPECT_EQ(in->QueryAccept(&kA1), S_FALSE);
    in->types.accept = nullptr;
    EXPECT_EQ(in->QueryAccept(&kA1), S_OK);
    EXPECT_EQ(in->QueryAccept(nullptr), E_POINTER);
}

TEST_F(ConnectionTest, PinQueries)
{
    // A non-null dummy shows that the failing call clears the output. It must never be
    // dereferenced.
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    // Starting from a filled type proves that the failing call resets the record: the major type
    // becomes GUID_NULL and the sample size 1.
    AM_MEDIA_TYPE mt = kA1;
    EXPECT_EQ(in->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(mt.majortype, GUID_NULL);
    EXPECT_EQ(mt.lSampleSize, 1u);

    PIN_INFO info;
    ASSERT_EQ(out->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, source.ref.get());
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(std::u16string(info.achName), u"Out");
    // QueryPinInfo returns the filter with a reference added, which the caller has to release.
    info.pFilter->Release();
    WCHAR* id = nullptr;
    ASSERT_EQ(in->QueryId(&id), S_OK);
    EXPECT_EQ(std::u16string(id), u"In");
    CoTaskMemFree(id);
    PIN_DIRECTION dir;
    ASSERT_EQ(in->QueryDirection(&dir), S_OK);
    EXPECT_EQ(dir, PINDIR_INPUT);
    for (IPin* pin : {in->AsPin(), out->AsPin()}) {
        EXPECT_EQ(pin->QueryPinInfo(nullptr), E_POINTER);
        EXPECT_EQ(pin->QueryDirection(nullptr), E_POINTER);
        EXPECT_EQ(pin->QueryId(nullptr), E_POINTER);
        EXPECT_EQ(pin->ConnectedTo(nullptr), E_POINTER);
        EXPECT_EQ(pin->ConnectionMediaType(nullptr), E_POINTER);
        EXPECT_EQ(pin->EnumMediaTypes(nullptr), E_POINTER);
        EXPECT_EQ(pin->QueryInternalConnections(nullptr, nullptr), E_NOTIMPL);
    }
    // An output pin refuses these stream calls, which belong to the receiving end of a connection.
    EXPECT_EQ(out->EndOfStream(), E_UNEXPECTED);
    EXPECT_EQ(out->BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(in->Notify(nullptr, Quality{}), E_POINTER);
    EXPECT_EQ(in->Notify(sink.ref.get(), Quality{}), S_OK);
}

TEST_F(ConnectionTest, PinReferencesAreTheFilters)
{
    // A reference to the pin counts on its filter, so this one keeps all of sink alive after
    // sink.ref is reset.
    ComRef<IPin> pin = ComRef<IPin>::Retain(in->AsPin());
    TestFilter* raw = sink.filter;
    sink.ref.Reset();
    EXPECT_EQ(raw->PinCount(), 1);   // still alive through the pin
    ComRef<IBaseFilter> back;
    PIN_INFO info;
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    // Attach takes over the reference QueryPinInfo added; Retain would add a second one and leak
    // the filter.
    back = ComRef<IBaseFilter>::Attach(info.pFilter);
    // TearDown still uses in, but the local pin reference ends with this test body. Handing the
    // filter back to the fixture keeps it alive until then.
    sink.ref = back;
}

}  // namespace
}  // namespace framework::testing
