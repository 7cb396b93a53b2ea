// Graph files against the real platform: the sample clip's rendered graph
// saved and opened into a new graph comes back the same with an empty
// report, and each edit of the record gives exactly its one report line.
#include <graphfile/graph_file.h>
#include <graphfile/graph_live.h>
#include <graphfile/graph_print.h>

#include "com_ptr.h"

#include <editing/capture_source.h>
#include <editing/com_helpers.h>
#include <platform/com.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace graphfile {
namespace {

using corvane::ComPtr;

// Renders the sample clip or a camera into a live graph, records that graph, and opens the record
// into a second new graph. ClipRecord gives the starting record and Open returns the report with,
// if asked, a record of the reopened graph. The tests compare the two records, or edit the first
// and look for the matching report line. The fixture gives each test its own registry file and COM
// initialisation, and the tests are skipped when there is no clip. The last test checks the Dot
// text made from a record.
constexpr GUID kUnknownClass = {0x0BADC1A5, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// Differs from the class above only in its last byte. Its first field is what the changed-type
// case looks for in the report, printed as {0BADC1A5-.
constexpr GUID kNoSuchSubtype = {0x0BADC1A5, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

class GraphOpenTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* media = std::getenv("CORVANE_MEDIA");
        // Skipping returns from SetUp here and the test body does not run, but TearDown still
        // does; folder_ is then empty.
        if (!media || !std::filesystem::exists(std::string(media) + "/clip.mp4")) GTEST_SKIP() << "no sample clip";
        clip_ = std::string(media) + "/clip.mp4";
        char pattern[] = "/tmp/graphfile-open-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The new path is set before the registry is closed, so a registry opened later in this
        // test can find it in the environment.
        setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
        PlatformRegistryClose();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override
    {
        // An empty folder_ means SetUp stopped before CoInitializeEx, so there is nothing to
        // balance or remove.
        if (folder_.empty()) return;
        // Undoes SetUp in reverse: COM goes first, then the registry is closed, and only then is
        // the folder holding registry.db deleted.
        CoUninitialize();
        PlatformRegistryClose();
        std::filesystem::remove_all(folder_);
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and so work only in void
    // functions.
    static ComPtr<IGraphBuilder> NewGraph()
    {
        ComPtr<IGraphBuilder> graph;
        EXPECT_EQ(corvane::CreateRunningObject(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                               graph.OutVoid()),
                  S_OK);
        return graph;
    }
    // The sample clip rendered, as a record.
    GraphRecord ClipRecord()
    {
        ComPtr<IGraphBuilder> graph = NewGraph();
        // Accepts success codes other than S_OK; the tests check the recorded graph's connections
        // themselves.
        EXPECT_TRUE(SUCCEEDED(graph->RenderFile(Utf16(clip_).c_str(), nullptr)));
        GraphRecord record;
        EXPECT_EQ(RecordGraph(graph.get(), &record), S_OK);
        return record;
    }
    // Opens record into a new graph; the report, and the new graph read back.
    std::vector<std::string> Open(const GraphRecord& record, GraphRecord* reopened = nullptr)
    {
        ComPtr<IGraphBuilder> graph = NewGraph();
        std::vector<std::string> report = OpenGraph(graph.get(), record);
        GraphRecord back;
        EXPECT_EQ(RecordGraph(graph.get(), &back), S_OK);
        if (reopened) *reopened = std::move(back);
        return report;
    }

    std::string clip_;
    std::string folder_;
};

// The connection whose source has (or has not) a file and whose type is major.
size_t ConnectionOf(const GraphRecord& r, REFGUID major, bool fromSource)
{
    for (size_t i = 0; i < r.connections.size(); ++i)
        if (IsEqualGUID(r.connections[i].mediaType.majortype, major) &&
            r.filters[r.connections[i].from.filter].sourceFile.has_value() == fromSource)
            return i;
    ADD_FAILURE() << "no such connection in\n" << GraphText(r);
    return 0;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST_F(GraphOpenTest, TheClipsGraphComesBackTheSameThroughAFile)
{
    const GraphRecord saved = ClipRecord();
    ASSERT_GE(saved.filters.size(), 5u) << GraphText(saved);
    ASSERT_EQ(saved.connections.size(), 4u) << GraphText(saved);
    // Also fixes the order of the record: the first connection starts at the filter that reads the
    // clip.
    EXPECT_EQ(saved.filters[saved.connections[0].from.filter].sourceFile, clip_);
    for (const FilterRecord& f : saved.filters) EXPECT_TRUE(f.module.has_value()) << f.name;

    const std::string path = folder_ + "/clip.cvg";
    std::string error;
    ASSERT_TRUE(WriteGraphFile(path, saved, &error)) << error;
    GraphRecord read;
    ASSERT_TRUE(ReadGraphFile(path, &read, &error)) << error;

    GraphRecord reopened;
    // Opens the record read from disk, not the one in memory, so a loss in the file would show in
    // the comparisons below.
    const std::vector<std::string> report = Open(read, &reopened);
    EXPECT_TRUE(report.empty()) << Joined(report);
    EXPECT_EQ(GraphText(reopened), GraphText(saved)) << "same filters, pins, connections and types";
    EXPECT_EQ(FormatGraphFile(reopened), FormatGraphFile(saved));
}

// One edit a case, each giving its one line.
TEST_F(GraphOpenTest, EachEditGivesItsOneReportLine)
{
    const GraphRecord saved = ClipRecord();
    ASSERT_EQ(saved.connections.size(), 4u) << GraphText(saved);
    // These indices are taken from the unedited record. They hold in each case because every edit
    // starts from a fresh copy of it.
    const size_t toVideoDecoder = ConnectionOf(saved, MEDIATYPE_Video, true);
    const size_t toVideoRenderer = ConnectionOf(saved, MEDIATYPE_Video, false);
    const size_t toAudioRenderer = ConnectionOf(saved, MEDIATYPE_Audio, false);

    const struct {
        const char* what;
        std::function<void(GraphRecord&)> edit;
        std::vector<const char*> words;  // all in the one line
    } cases[] = {
        {"class unknown",
         [&](GraphRecord& r) { r.filters[r.connections[toAudioRenderer].to.filter].clsid = kUnknownClass; },
         {"is not registered", "REGDB_E_CLASSNOTREG (0x80040154)", "(1 connection left out)"}},
        {"file missing",
         [&](GraphRecord& r) { r.filters[r.connections[toVideoDecoder].from.filter].sourceFile = "/no/such/clip.mp4"; },
         {"source file '/no/such/clip.mp4' is missing", "0x", "(4 connections left out)"}},
        {"pin renamed",
         [&](GraphRecord& r) {
             // Only the decoder's pin list is changed; the connection still holds the pin's
             // recorded name. The expected text stops after the opening quote, so the test does
             // not depend on the real name.
             FilterRecord& decoder = r.filters[r.connections[toVideoDecoder].to.filter];
             for (PinRecord& pin : decoder.pins)
                 if (!pin.output) pin.name = "Old Name";
         },
         {"renamed: 'Old Name' -> '"}},
        {"type refused, a filter inserted",
         [&](GraphRecord& r) {
             // Joins the source straight to the renderer while keeping the source's media type,
             // which the renderer refuses. The decoder stays in the filter list without a
             // connection. Both old connections must be read before they are erased.
             ConnectionRecord direct = r.connections[toVideoDecoder];
             direct.to = r.connections[toVideoRenderer].to;
             // The higher index goes first because erasing shifts later elements down. With 0 and
             // 2, erasing 0 first would move the second target to 1, and erasing 2 would then
             // remove the wrong connection.
             r.connections.erase(r.connections.begin() + std::max(toVideoDecoder, toVideoRenderer));
             r.connections.erase(r.connections.begin() + std::min(toVideoDecoder, toVideoRenderer));
             r.connections.push_back(direct);
         },
         {"made through inserted filters", "refused"}},
        {"type changed",
         [&](GraphRecord& r) { r.connections[toVideoRenderer].mediaType.subtype = kNoSuchSubtype; },
         {"made with another media type: Video/{0BADC1A5-", "-> Video/"}},
    };
    for (const auto& c : cases) {
        GraphRecord edited = saved;
        c.edit(edited);
        const std::vector<std::string> report = Open(edited);
        // Must be an ASSERT, since report[0] is read next and an empty report has no such element.
        ASSERT_EQ(report.size(), 1u) << c.what << ":\n" << Joined(report);
        for (const char* word : c.words) EXPECT_NE(report[0].find(word), std::string::npos) << c.what << ": " << report[0];
    }
}

// The camera is read back from the capture filter itself (its property bag's
// "VCapName") and given to the new filter on opening.
TEST_F(GraphOpenTest, ACaptureSourceComesBackOnItsCamera)
{
    setenv("CORVANE_CAMERAS", "1", 1);
    ComPtr<corvane::INamedItem> item;
    // The search puts the first camera it finds in item. The handle is needed only to go on
    // searching, so it is closed at once while item keeps its own reference.
    HANDLE search = corvane::CameraSearch::Start(item.Out());
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no camera";
    corvane::CameraSearch::Close(search);
    const std::u16string camera = static_cast<corvane::CaptureDeviceItem*>(item.get())->DeviceName();

    GraphRecord saved;
    {
        // The graph, filter and pin pointers all live in this inner block, so none of them still
        // holds the camera when Open creates its own capture filter.
        ComPtr<IGraphBuilder> graph = NewGraph();
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(corvane::CreateCaptureFilter(camera.c_str(), unknown.Out()), S_OK);
        ComPtr<IBaseFilter> capture;
        ASSERT_EQ(unknown->QueryInterface(IID_IBaseFilter, capture.OutVoid()), S_OK);
        ASSERT_EQ(graph->AddFilter(capture.get(), u"Video Capture"), S_OK);
        ComPtr<IPin> pin;
        // Rendering starts from a pin, not a file, so the capture filter must already be in the
        // graph and have a free output.
        ASSERT_EQ(corvane::FindUnconnectedPin(capture.get(), PINDIR_OUTPUT, pin.Out()), S_OK);
        ASSERT_TRUE(SUCCEEDED(graph->Render(pin.get())));
        ASSERT_EQ(RecordGraph(graph.get(), &saved), S_OK);
    }  // the graph's last reference frees the camera for the next one
    // Stops at the first filter with a recorded camera. If there is none, index equals the filter
    // count and the ASSERT ends the test before it is used.
    size_t index = 0;
    while (index < saved.filters.size() && !saved.filters[index].captureDevice) ++index;
    ASSERT_LT(index, saved.filters.size()) << GraphText(saved);
    EXPECT_EQ(saved.filters[index].captureDevice, Utf8(camera));

    GraphRecord reopened;
    const std::vector<std::string> report = Open(saved, &reopened);
    EXPECT_TRUE(report.empty()) << Joined(report);
    EXPECT_EQ(FormatGraphFile(reopened), FormatGraphFile(saved));

    GraphRecord elsewhere = saved;
    // Only the copy's camera name changes, so the one report line expected must come from the
    // camera.
    elsewhere.filters[index].captureDevice = "CAM9:";
    const std::vector<std::string> missing = Open(elsewhere);
    ASSERT_EQ(missing.size(), 1u) << Joined(missing);
    EXPECT_NE(missing[0].find("camera 'CAM9:' cannot be used: VFW_E_NO_CAPTURE_HARDWARE"), std::string::npos)
        << missing[0];
    unsetenv("CORVANE_CAMERAS");
}

TEST_F(GraphOpenTest, DotHasANodeAPortAndAnEdgePerFilterPinAndConnection)
{
    const GraphRecord saved = ClipRecord();
    const std::string dot = GraphDot(saved);
    size_t pins = 0, edges = 0, ports = 0;
    for (const FilterRecord& f : saved.filters) pins += f.pins.size();
    // Counts by searching again one character past each match. The count is exact only while no
    // label contains the arrow with its spaces.
    for (size_t at = dot.find(" -> "); at != std::string::npos; at = dot.find(" -> ", at + 1)) ++edges;
    for (size_t at = dot.find("port=\""); at != std::string::npos; at = dot.find("port=\"", at + 1)) ++ports;
    EXPECT_EQ(edges, saved.connections.size());
    EXPECT_EQ(ports, pins);
    // A node's id is f plus the filter's index in the record, such as f0 for the first.
    for (size_t i = 0; i < saved.filters.size(); ++i)
        EXPECT_NE(dot.find("  f" + std::to_string(i) + " [label=<"), std::string::npos) << i;
    EXPECT_NE(dot.find(saved.connections[0].mediaType.text), std::string::npos) << "edges carry the type's text";
}

} // namespace
} // namespace graphfile
