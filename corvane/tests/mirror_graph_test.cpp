// The read-only mirror of another program's graph: the model reads it as it
// reads a live graph, its pins give the recorded peer and media type, a held
// pin keeps the whole mirror alive, and it offers nothing that builds or runs.
#include "graph_model.h"
#include "mirror_graph.h"
#include "viewer_fixture.h"

#include <platform/com.h>

namespace corvane::test {
namespace {

graphfile::GraphRecord Record()
{
    graphfile::GraphRecord record;
    record.filters = {
        {"Renderer", CLSID_FilterGraph, {}, {}, {}, {}, {{"In", "Input", false}}},
        {"Source", GUID_NULL, {}, {}, {}, {}, {{"Out", "Output", true}, {"Spare", "Spare", true}}},
        {"Lonely", GUID_NULL, {}, {}, {}, {}, {{"In", "In", false}}},
    };
    graphfile::ConnectionRecord line{{1, "Out"}, {0, "In"}, {}};
    line.mediaType.majortype = MEDIATYPE_Video;
    line.mediaType.formattype = FORMAT_VideoInfo;
    line.mediaType.format = {1, 2, 3};
    record.connections.push_back(line);
    record.connections.push_back({{1, "Spare"}, {2, "Nowhere"}, {}}); // names no pin: left out
    return record;
}

TEST(MirrorGraphTest, ReadsAsTheRecordedGraphAndRefusesEverythingElse)
{
    GraphRef mirror = MakeMirrorGraph(Record());
    ASSERT_TRUE(mirror);
    GraphModel model;
    model.RebuildModel(mirror.get());
    EXPECT_EQ(RowNames(model),
              (std::vector<std::vector<std::u16string>>{{u"Source", u"Renderer"}, {u"Lonely"}}));

    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(mirror->FindFilterByName(u"Renderer", renderer.Out()), S_OK);
    CLSID clsid{};
    EXPECT_EQ(renderer->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_FilterGraph);
    ComPtr<IPin> input;
    ASSERT_EQ(renderer->FindPin(u"In", input.Out()), S_OK);
    renderer.Reset();

    ComPtr<IPin> peer;
    ASSERT_EQ(input->ConnectedTo(peer.Out()), S_OK);
    PIN_INFO info{};
    ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.achName), u"Output");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    FILTER_INFO owner{};
    ASSERT_EQ(info.pFilter->QueryFilterInfo(&owner), S_OK);
    EXPECT_EQ(std::u16string(owner.achName), u"Source");
    EXPECT_EQ(owner.pGraph, static_cast<IFilterGraph*>(mirror.get()));
    owner.pGraph->Release();
    info.pFilter->Release();

    AM_MEDIA_TYPE type{};
    ASSERT_EQ(input->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    ASSERT_EQ(type.cbFormat, 3u);
    EXPECT_EQ(type.pbFormat[2], 3);
    CoTaskMemFree(type.pbFormat);
    ComPtr<IPin> spare, none;
    ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
    ASSERT_EQ(info.pFilter->FindPin(u"Spare", spare.Out()), S_OK);
    info.pFilter->Release();
    EXPECT_EQ(spare->ConnectedTo(none.Out()), VFW_E_NOT_CONNECTED);

    EXPECT_EQ(mirror->AddFilter(nullptr, u"x"), E_NOTIMPL);
    EXPECT_EQ(mirror->Disconnect(input.get()), E_NOTIMPL);
    EXPECT_EQ(input->Disconnect(), E_NOTIMPL);
    ComPtr<IMediaControl> control;
    EXPECT_EQ(mirror->QueryInterface(IID_IMediaControl, control.OutVoid()), E_NOINTERFACE);
    EXPECT_EQ(StopGraph(mirror), E_NOINTERFACE) << "detaching never stops the other program";

    // The last reference is a pin's: the graph and its filters live until it goes.
    model = GraphModel{};
    mirror.Reset();
    peer.Reset();
    spare.Reset();
    EXPECT_EQ(input->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter->Release(), 1u);
}

} // namespace
} // namespace corvane::test
