// Rendering: a pin to renderers, RenderEx to existing renderers only, files
// through the extension map, and the source filter of a file.
#include <sys/stat.h>
#include <unistd.h>

#include <platform/oleauto.h>

#include "graph_fixture.h"

namespace graphtest {
namespace {

using GraphRenderTest = GraphTest;

TEST_F(GraphRenderTest, RenderAddsAConverterAndARenderer)
{
    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);

    ASSERT_EQ(graph_->Render(Out(source).get()), S_OK);

    // The source, one converter and one renderer make 3; a filter tried on the way and left behind
    // would raise the count.
    EXPECT_EQ(FilterCount(), 3u);
    EXPECT_EQ(CountOf(CLSID_GraphTestConverter), 1);
    EXPECT_EQ(CountOf(CLSID_GraphTestRenderer), 1);
    EXPECT_EQ(CountOf(CLSID_GraphTestDeadEnd), 0);
    // Follows the links from the source's output to the peer's owner, twice, since the counts
    // alone do not show that the filters are connected in this order.
    ComRef<IBaseFilter> converter = OwnerOf(PeerOf(Out(source).get()).get());
    EXPECT_EQ(ClassOf(OwnerOf(PeerOf(Out(converter).get()).get()).get()), CLSID_GraphTestRenderer);
}

TEST_F(GraphRenderTest, RenderPrefersARendererAlreadyInTheGraph)
{
    ComRef<IBaseFilter> renderer = Add(CLSID_GraphTestRenderer, u"Mine");
    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);

    ASSERT_EQ(graph_->Render(Out(source).get()), S_OK);

    // Still one renderer, and its input is connected: Render used the one present and added none.
    EXPECT_EQ(CountOf(CLSID_GraphTestRenderer), 1);
    EXPECT_TRUE(PeerOf(In(renderer).get()));
}

TEST_F(GraphRenderTest, RenderExCanBeLimitedToExistingRenderers)
{
    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);
    // RenderEx belongs to IFilterGraph2, not to the IGraphBuilder that the fixture holds.
    auto graph2 = Graph<IFilterGraph2>(IID_IFilterGraph2);

    // AM_RENDEREX_RENDERTOEXISTINGRENDERERS is 1; 2 is no known flag and is refused before
    // anything is rendered.
    EXPECT_EQ(graph2->RenderEx(Out(source).get(), 2, nullptr), E_INVALIDARG);
    EXPECT_EQ(graph2->RenderEx(Out(source).get(), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr),
              VFW_E_CANNOT_RENDER);
    EXPECT_EQ(FilterCount(), 1u); // the converters it tried are gone again

    ComRef<IBaseFilter> renderer = Add(CLSID_GraphTestRenderer);
    EXPECT_EQ(graph2->RenderEx(Out(source).get(), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr), S_OK);
    // Source, renderer and an added converter make 3, so the flag restricts renderers only and
    // filters in between may still be added.
    EXPECT_EQ(FilterCount(), 3u);
}

TEST_F(GraphRenderTest, RenderChecksItsPin)
{
    ComRef<IBaseFilter> converter = Add(CLSID_GraphTestConverter);
    // Created but not added, so its pin is a valid one that belongs to no filter of this graph.
    ComRef<IBaseFilter> outsider = CreateFilter(CLSID_GraphTestSource);
    EXPECT_EQ(graph_->Render(nullptr), E_POINTER);
    EXPECT_EQ(graph_->Render(Out(outsider).get()), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(graph_->Render(In(converter).get()), VFW_E_INVALID_DIRECTION);
}

TEST_F(GraphRenderTest, RenderFileRendersEveryStreamItCan)
{
    // Each line of text is one stream, and filters is the count left after the call. For "A1\nB2"
    // that is the source, a converter and renderer for A, and a renderer for B: 1 + 2 + 1 = 4. In
    // the partial case A's chain stays, 3 in all, while a complete failure must leave 0.
    struct Case {
        const char* file;
        const char* text;
        HRESULT expected;
        size_t filters;
    } cases[] = {
        {"one.gts", "A1", S_OK, 3},
        {"two.gts", "A1\nB2", S_OK, 4},                     // B needs no converter
        {"partial.gts", "A1\nZ1", VFW_S_PARTIAL_RENDER, 3}, // nothing takes Z
        {"none.gts", "Z1", VFW_E_CANNOT_RENDER, 0},         // the source goes again
        {"bad.gts", "bad", VFW_E_INVALID_FILE_FORMAT, 0},   // the source's own answer
        {"unknown.zzz", "A1", VFW_E_UNKNOWN_FILE_TYPE, 0},  // not in the extension map
    };
    for (const Case& c : cases) {
        // A new graph for each case makes the count start from 0.
        graph_ = CreateGraph();
        const std::u16string path = hive_->WriteFile(c.file, c.text);
        EXPECT_EQ(graph_->RenderFile(path.c_str(), nullptr), c.expected) << c.file;
        EXPECT_EQ(FilterCount(), c.filters) << c.file;
    }
    graph_ = CreateGraph();
    // The extension is mapped, so the error has to be about the file and not about its type.
    const std::u16string missing = hive_->PathOf("missing.gts");
    EXPECT_EQ(graph_->RenderFile(missing.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(graph_->RenderFile(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(FilterCount(), 0u);
}

TEST_F(GraphRenderTest, AnUnreadableFileIsReportedAsSuch)
{
    // Permission bits do not stop root, so the file would open and the test would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::u16string path = hive_->WriteFile("locked.gts", "A1");
    // The path was widened byte by byte, so narrowing each unit gives the original path back for
    // chmod.
    std::string narrow(path.begin(), path.end());
    ASSERT_EQ(chmod(narrow.c_str(), 0), 0);
    EXPECT_EQ(graph_->RenderFile(path.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(FilterCount(), 0u);
}

TEST_F(GraphRenderTest, AddSourceFilterNamesTheSourceAfterItsFile)
{
    const std::u16string path = hive_->WriteFile("clip.gts", "A1\nA2");
    ComRef<IBaseFilter> byPath, byName;
    ASSERT_EQ(graph_->AddSourceFilter(path.c_str(), nullptr, byPath.Out()), S_OK);
    ASSERT_EQ(graph_->AddSourceFilter(path.c_str(), u"Clip", byName.Out()), S_OK);

    // Without a name the filter takes the full path, folder included, not just the file's name.
    EXPECT_EQ(NameOf(byPath.get()), path);
    EXPECT_EQ(NameOf(byName.get()), u"Clip");
    EXPECT_EQ(ClassOf(byPath.get()), CLSID_GraphTestSource);
    EXPECT_TRUE(Out(byPath, 1));             // loaded: two streams
    EXPECT_FALSE(PeerOf(Out(byPath).get())); // and nothing rendered

    ComRef<IBaseFilter> none;
    EXPECT_EQ(graph_->AddSourceFilter(path.c_str(), nullptr, nullptr), E_POINTER);
    EXPECT_EQ(graph_->AddSourceFilter(nullptr, nullptr, none.Out()), E_POINTER);
    const std::u16string missing = hive_->PathOf("gone.gts");
    EXPECT_EQ(graph_->AddSourceFilter(missing.c_str(), nullptr, none.Out()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(none);
    // Only the two successful calls count; the source for the missing file was not left in the
    // graph.
    EXPECT_EQ(FilterCount(), 2u);
}

TEST_F(GraphRenderTest, MediaControlRendersFilesByBstr)
{
    auto control = Graph<IMediaControl>(IID_IMediaControl);
    const std::u16string path = hive_->WriteFile("bstr.gts", "A1");
    // The string stays the caller's through both calls and is freed once after them.
    BSTR name = SysAllocString(path.c_str());
    EXPECT_EQ(control->RenderFile(name), S_OK);
    // A pointer that is not null and must not be used: finding it null afterwards proves that the
    // call wrote to it.
    IDispatch* info = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(control->AddSourceFilter(name, &info), S_FALSE); // added; no automation object here
    EXPECT_EQ(info, nullptr);
    SysFreeString(name);
    // RenderFile brought a source, a converter and a renderer, and AddSourceFilter one more
    // source: 3 + 1 = 4.
    EXPECT_EQ(FilterCount(), 4u);
    EXPECT_EQ(control->get_FilterCollection(&info), E_NOTIMPL);
    EXPECT_EQ(control->get_RegFilterCollection(&info), E_NOTIMPL);
}

} // namespace
} // namespace graphtest
