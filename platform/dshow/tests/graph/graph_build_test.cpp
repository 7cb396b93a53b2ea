// Building a graph: the filter list and its names, the enumerator, direct
// and intelligent connection, reconnection, removal, and the edits refused
// while the graph runs.
#include <fstream>
#include <iterator>

#include <platform/files.h>
#include <platform/handles.h>

#include "graph_fixture.h"

namespace graphtest {
namespace {

using GraphBuildTest = GraphTest;

TEST_F(GraphBuildTest, AddFilterNamesFiltersUniquelyAndJoinsThemToTheGraph)
{
    ComRef<IBaseFilter> first = Add(CLSID_GraphTestConverter);
    ComRef<IBaseFilter> second = CreateFilter(CLSID_GraphTestConverter);
    // A success code: the filter has been added, but under a changed name.
    EXPECT_EQ(graph_->AddFilter(second.get(), nullptr), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(NameOf(first.get()), u"Test Converter"); // the registered name
    EXPECT_EQ(NameOf(second.get()), u"Test Converter 0001");

    FILTER_INFO info{};
    ASSERT_EQ(first->QueryFilterInfo(&info), S_OK);
    // Compares addresses, so the pointer the filter was given on joining must be the one the graph
    // returns for IID_IUnknown.
    EXPECT_EQ(static_cast<IUnknown*>(info.pGraph), Graph<IUnknown>(IID_IUnknown).get());
    // QueryFilterInfo hands out a counted graph pointer; keeping it would leave the graph with an
    // extra reference.
    info.pGraph->Release();

    ComRef<IBaseFilter> found;
    EXPECT_EQ(graph_->FindFilterByName(u"Test Converter 0001", found.Out()), S_OK);
    EXPECT_EQ(found.get(), second.get());
    // The start of a name is not a match, and the out pointer ends up null.
    EXPECT_EQ(graph_->FindFilterByName(u"Test", found.Out()), VFW_E_NOT_FOUND);
    EXPECT_FALSE(found);
}

TEST_F(GraphBuildTest, AddFilterRefusesNullAndTheSameFilterTwice)
{
    ComRef<IBaseFilter> filter = Add(CLSID_GraphTestRenderer, u"Mine");
    EXPECT_EQ(graph_->AddFilter(nullptr, u"x"), E_POINTER);
    // Refused for the filter, not the name: "Other" is free. The checks below show that the entry
    // keeps its first name and is not doubled.
    EXPECT_EQ(graph_->AddFilter(filter.get(), u"Other"), E_INVALIDARG);
    EXPECT_EQ(FilterCount(), 1u);
    EXPECT_EQ(NameOf(filter.get()), u"Mine");
}

// MAX_FILTER_NAME is 128 with the terminator, so the first name keeps 127 characters. The second
// gives up five more for its suffix: 122 plus " 0001" is 127 again.
TEST_F(GraphBuildTest, LongNamesAreCutToWhatFilterInfoCarries)
{
    const std::u16string longName(200, u'n');
    ComRef<IBaseFilter> a = Add(CLSID_GraphTestRenderer, longName.c_str());
    ComRef<IBaseFilter> b = CreateFilter(CLSID_GraphTestRenderer);
    EXPECT_EQ(graph_->AddFilter(b.get(), longName.c_str()), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(NameOf(a.get()), longName.substr(0, MAX_FILTER_NAME - 1));
    EXPECT_EQ(NameOf(b.get()), longName.substr(0, MAX_FILTER_NAME - 6) + u" 0001");
}

TEST_F(GraphBuildTest, EnumFiltersFollowsTheOrderOfAddingAndNoticesChanges)
{
    ComRef<IBaseFilter> a = Add(CLSID_GraphTestSource, u"a");
    ComRef<IBaseFilter> b = Add(CLSID_GraphTestConverter, u"b");
    ComRef<IBaseFilter> c = Add(CLSID_GraphTestRenderer, u"c");

    ComRef<IEnumFilters> e;
    ASSERT_EQ(graph_->EnumFilters(e.Out()), S_OK);
    IBaseFilter* got[4] = {};
    ULONG fetched = 0;
    // Asking for four of three filters gives S_FALSE, yet the three returned are valid and
    // counted, hence the Release loop below.
    ASSERT_EQ(e->Next(4, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(got[0], a.get());
    EXPECT_EQ(got[1], b.get());
    EXPECT_EQ(got[2], c.get());
    for (ULONG i = 0; i < fetched; ++i)
        got[i]->Release();

    ASSERT_EQ(e->Reset(), S_OK);
    ComRef<IEnumFilters> clone;
    // Skipping before cloning shows that a clone takes over the position: its first filter is b,
    // not a.
    ASSERT_EQ(e->Skip(1), S_OK);
    ASSERT_EQ(e->Clone(clone.Out()), S_OK);
    ComRef<IBaseFilter> next;
    // The count may be null only because a single item is requested.
    ASSERT_EQ(clone->Next(1, next.Out(), nullptr), S_OK);
    EXPECT_EQ(next.get(), b.get());

    // Changes the list behind the enumerator's back. From here Next and Skip must report that they
    // are out of sync until Reset picks up the new list.
    ASSERT_EQ(graph_->RemoveFilter(b.get()), S_OK);
    EXPECT_EQ(e->Next(1, next.Out(), nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_FALSE(next);
    EXPECT_EQ(e->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ASSERT_EQ(e->Reset(), S_OK);
    std::vector<ComRef<IBaseFilter>> left = FiltersOf(graph_.get());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].get(), a.get());
    EXPECT_EQ(left[1].get(), c.get());
    // Two filters are left, so skipping five runs off the end. S_FALSE, not the out-of-sync error,
    // also shows that Reset took effect.
    EXPECT_EQ(e->Skip(5), S_FALSE);
}

TEST_F(GraphBuildTest, ConnectDirectChecksPinsBeforeConnecting)
{
    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);
    ComRef<IBaseFilter> converter = Add(CLSID_GraphTestConverter);
    ComRef<IBaseFilter> renderer = Add(CLSID_GraphTestRenderer);
    ComRef<IBaseFilter> pass = Add(CLSID_GraphTestPassThrough);
    ComRef<IBaseFilter> outsider = CreateFilter(CLSID_GraphTestRenderer);

    // One row for each reason to refuse, with the pins otherwise unconnected. The loop row joins
    // the pass-through's output to its own input.
    struct Case {
        const char* what;
        IPin* out;
        IPin* in;
        HRESULT expected;
    } cases[] = {
        {"null pin", nullptr, In(renderer).get(), E_POINTER},
        {"pin outside the graph", Out(source).get(), In(outsider).get(), VFW_E_NOT_IN_GRAPH},
        {"two inputs", In(converter).get(), In(renderer).get(), VFW_E_INVALID_DIRECTION},
        {"input first", In(converter).get(), Out(source).get(), VFW_E_INVALID_DIRECTION},
        {"no common type", Out(source).get(), In(renderer).get(), VFW_E_NO_ACCEPTABLE_TYPES},
        {"a loop", Out(pass).get(), In(pass).get(), VFW_E_CIRCULAR_GRAPH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graph_->ConnectDirect(c.out, c.in, nullptr), c.expected) << c.what;
        // A refusal must not leave the output half connected, which would also spoil the rows
        // after it.
        EXPECT_FALSE(PeerOf(c.out)) << c.what;
    }
    EXPECT_EQ(FilterCount(), 4u); // ConnectDirect never inserts anything

    ASSERT_EQ(graph_->ConnectDirect(Out(source).get(), In(converter).get(), nullptr), S_OK);
    // The pass-through's input is still free, so the refusal comes from the source's output being
    // taken.
    EXPECT_EQ(graph_->ConnectDirect(Out(source).get(), In(pass).get(), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST_F(GraphBuildTest, ConnectInsertsAConverterAndTakesOutTheDeadEndItTriedFirst)
{
    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);
    ComRef<IBaseFilter> renderer = Add(CLSID_GraphTestRenderer);
    // The finished graph keeps no trace of the dead end, so the log is the only proof that it was
    // tried.
    const std::u16string logPath = hive_->PathOf("connect.log");
    HANDLE log = CreateFileW(logPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    ASSERT_EQ(graph_->SetLogFile(DWORD_PTR(log)), S_OK);

    ASSERT_EQ(graph_->Connect(Out(source).get(), In(renderer).get()), S_OK);
    // The log is detached before its handle is closed, so the graph cannot write to a closed
    // handle.
    graph_->SetLogFile(0);
    CloseHandle(log);
    std::ifstream in(std::string(logPath.begin(), logPath.end()));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("add Test Dead End"), std::string::npos) << text;
    EXPECT_NE(text.find("remove Test Dead End"), std::string::npos) << text;

    // Source, converter and renderer.
    EXPECT_EQ(FilterCount(), 3u);
    EXPECT_EQ(CountOf(CLSID_GraphTestDeadEnd), 0); // preferred, tried, and removed again
    // Walks the chain from the source: the owner of its peer must be the converter, and the owner
    // of the converter's peer the renderer.
    ComRef<IBaseFilter> middle = OwnerOf(PeerOf(Out(source).get()).get());
    EXPECT_EQ(ClassOf(middle.get()), CLSID_GraphTestConverter);
    EXPECT_EQ(OwnerOf(PeerOf(Out(middle).get()).get()).get(), renderer.get());
}

TEST_F(GraphBuildTest, ConnectThatCannotSucceedLeavesTheGraphAsItWas)
{
    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);
    ComRef<IBaseFilter> renderer = Add(CLSID_GraphTestRenderer);
    // Limits the renderer to major type Z, which no chain from the source can deliver here, so the
    // search has to run through its candidates and fail.
    GraphTestBehaviour onlyZ;
    onlyZ.acceptMajor = MEDIATYPE_GraphZ;
    ASSERT_EQ(Configure(renderer.get(), onlyZ), S_OK);

    EXPECT_EQ(graph_->Connect(Out(source).get(), In(renderer).get()), VFW_E_CANNOT_CONNECT);

    // Whatever was inserted during the search is gone, and neither end keeps a partial connection.
    EXPECT_EQ(FilterCount(), 2u);
    EXPECT_FALSE(PeerOf(Out(source).get()));
    EXPECT_FALSE(PeerOf(In(renderer).get()));
    // TearDown checks that every filter tried was released.
}

TEST_F(GraphBuildTest, PassThroughReconnectsItsOtherSideToOneType)
{
    // The order of the list matters: A1 is offered first, so the pass-through starts out with the
    // type the renderer will refuse.
    ComRef<IBaseFilter> source = LoadedSource("A1 A2");
    ASSERT_EQ(graph_->AddFilter(source.get(), u"Source"), S_OK);
    ComRef<IBaseFilter> pass = Add(CLSID_GraphTestPassThrough);
    ComRef<IBaseFilter> renderer = Add(CLSID_GraphTestRenderer);
    GraphTestBehaviour onlyA2;
    // The major type has to be set as well: a subtype alone would leave the renderer's default
    // major type in force.
    onlyA2.acceptMajor = MEDIATYPE_GraphA;
    onlyA2.acceptSub = MEDIASUBTYPE_Graph2;
    ASSERT_EQ(Configure(renderer.get(), onlyA2), S_OK);

    ASSERT_EQ(graph_->ConnectDirect(Out(source).get(), In(pass).get(), nullptr), S_OK);
    EXPECT_EQ(ConnectionType(In(pass).get()).second, MEDIASUBTYPE_Graph1); // the source's first choice

    // The renderer takes only A2: the pass-through's output connects with it
    // and, from inside that connection, reconnects its input to A2 as well.
    ASSERT_EQ(graph_->Connect(Out(pass).get(), In(renderer).get()), S_OK);
    EXPECT_EQ(ConnectionType(In(pass).get()), std::make_pair(MEDIATYPE_GraphA, MEDIASUBTYPE_Graph2));
    EXPECT_EQ(ConnectionType(Out(pass).get()), std::make_pair(MEDIATYPE_GraphA, MEDIASUBTYPE_Graph2));
    // Reconnecting was enough; no converter was put in between.
    EXPECT_EQ(FilterCount(), 3u);
}

TEST_F(GraphBuildTest, ReconnectExKeepsTheOldConnectionWhenTheNewTypeIsRefused)
{
    ComRef<IBaseFilter> source = LoadedSource("A1 A2");
    ASSERT_EQ(graph_->AddFilter(source.get(), u"Source"), S_OK);
    ComRef<IBaseFilter> converter = Add(CLSID_GraphTestConverter);
    ASSERT_EQ(graph_->ConnectDirect(Out(source).get(), In(converter).get(), nullptr), S_OK);
    auto graph2 = Graph<IFilterGraph2>(IID_IFilterGraph2);

    AM_MEDIA_TYPE a2 = TestType(MEDIATYPE_GraphA, MEDIASUBTYPE_Graph2);
    // Called on the input and checked on the output below: either end can name the connection, and
    // both take the new type.
    ASSERT_EQ(graph2->ReconnectEx(In(converter).get(), &a2), S_OK);
    EXPECT_EQ(ConnectionType(Out(source).get()).second, MEDIASUBTYPE_Graph2);

    AM_MEDIA_TYPE z1 = TestType(MEDIATYPE_GraphZ, MEDIASUBTYPE_Graph1);
    // Only failure is required, not a particular code. What matters is that the A2 connection is
    // back afterwards.
    EXPECT_TRUE(FAILED(graph2->ReconnectEx(Out(source).get(), &z1)));
    EXPECT_EQ(ConnectionType(In(converter).get()).second, MEDIASUBTYPE_Graph2); // still connected, as before

    ComRef<IBaseFilter> loose = Add(CLSID_GraphTestRenderer);
    EXPECT_EQ(graph2->Reconnect(In(loose).get()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(graph2->Reconnect(nullptr), E_POINTER);
}

TEST_F(GraphBuildTest, RemoveFilterBreaksItsConnectionsOnBothEnds)
{
    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);
    ComRef<IBaseFilter> renderer = Add(CLSID_GraphTestRenderer);
    ASSERT_EQ(graph_->Connect(Out(source).get(), In(renderer).get()), S_OK);
    // Connect put this filter in. The reference keeps it alive after removal, so its pins and its
    // graph pointer can still be examined.
    ComRef<IBaseFilter> converter = OwnerOf(PeerOf(Out(source).get()).get());

    ASSERT_EQ(graph_->RemoveFilter(converter.get()), S_OK);

    // Both neighbours must have been disconnected, not just the pins of the filter that left.
    EXPECT_FALSE(PeerOf(Out(source).get()));
    EXPECT_FALSE(PeerOf(In(renderer).get()));
    EXPECT_FALSE(PeerOf(In(converter).get()));
    FILTER_INFO info{};
    ASSERT_EQ(converter->QueryFilterInfo(&info), S_OK);
    // Null also means that there is no reference to release here.
    EXPECT_EQ(info.pGraph, nullptr); // it left the graph
    EXPECT_EQ(graph_->RemoveFilter(converter.get()), VFW_E_NOT_FOUND);
    EXPECT_EQ(graph_->RemoveFilter(nullptr), E_POINTER);
    EXPECT_EQ(FilterCount(), 2u);
}

TEST_F(GraphBuildTest, EditsAreRefusedWhileTheGraphRuns)
{
    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);
    ComRef<IBaseFilter> renderer = Add(CLSID_GraphTestRenderer);
    ASSERT_EQ(graph_->Connect(Out(source).get(), In(renderer).get()), S_OK);
    // This pair is added before Run and could be connected when stopped, so the refusals below
    // come from the running state alone.
    ComRef<IBaseFilter> other = Add(CLSID_GraphTestSource);
    ComRef<IBaseFilter> converter = Add(CLSID_GraphTestConverter);
    auto control = Graph<IMediaControl>(IID_IMediaControl);
    ASSERT_EQ(control->Run(), S_OK);

    EXPECT_EQ(graph_->ConnectDirect(Out(other).get(), In(converter).get(), nullptr), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph_->Connect(Out(other).get(), In(converter).get()), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph_->Render(Out(other).get()), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph_->Disconnect(In(renderer).get()), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph_->RemoveFilter(renderer.get()), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph_->Reconnect(In(renderer).get()), VFW_E_NOT_STOPPED);
    // Source, renderer, the converter inserted by Connect, and the two spare filters: no refused
    // call added or removed one.
    EXPECT_EQ(FilterCount(), 5u);
    EXPECT_TRUE(PeerOf(In(renderer).get()));

    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(graph_->Disconnect(In(renderer).get()), S_OK); // one end per call
    // Read from the inside out: the source's peer belongs to the inserted converter, whose output
    // still reports the renderer although the renderer's input has let go.
    EXPECT_TRUE(PeerOf(Out(OwnerOf(PeerOf(Out(source).get()).get())).get()));
    // A pin that is already disconnected gives S_FALSE, a success code, not an error.
    EXPECT_EQ(graph_->Disconnect(In(renderer).get()), S_FALSE);
}

TEST_F(GraphBuildTest, TheGraphOffersTheFilterMapper)
{
    auto mapper = Graph<IFilterMapper>(IID_IFilterMapper);
    ASSERT_TRUE(mapper);
    ComRef<IEnumRegFilters> e;
    // Merit 0 and GUID_NULL types set no limits, so the enumeration also returns filters other
    // than the test library's. The loop therefore counts one class and ignores the rest.
    ASSERT_EQ(mapper->EnumMatchingFilters(e.Out(), 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL,
                                          GUID_NULL),
              S_OK);
    int ours = 0;
    REGFILTER* record = nullptr;
    while (e->Next(1, &record, nullptr) == S_OK) {
        ours += record->Clsid == CLSID_GraphTestRenderer;
        // The caller owns each record returned by Next and frees it with the COM allocator.
        CoTaskMemFree(record);
    }
    // Exactly one: the renderer is registered, and it is not listed twice.
    EXPECT_EQ(ours, 1);
    // Its identity is the graph's.
    EXPECT_EQ(Query<IUnknown>(mapper.get(), IID_IUnknown).get(), Graph<IUnknown>(IID_IUnknown).get());
}

} // namespace
} // namespace graphtest
