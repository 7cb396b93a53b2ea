// The graph model read from real graphs of test filters: chains, branches
// indented by placeholders, a multiplexer fed twice, unconnected filters last.
#include "graph_model.h"
#include "viewer_fixture.h"

namespace corvane::test {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

class GraphModelTest : public ViewerTest {
protected:
    // Returns the rows as names, with "-" for a placeholder, and leaves the new model in model_
    // for further checks.
    Rows Rebuild()
    {
        model_.RebuildModel(graph_.get());
        return RowNames(model_);
    }
    void TearDown() override
    {
        // The nodes hold references to filters, so the model is emptied before the base class
        // takes the graph down.
        model_ = GraphModel{};
        ViewerTest::TearDown();
    }
    GraphModel model_;
};

TEST_F(GraphModelTest, EmptyGraphHasNoRows) { EXPECT_TRUE(Rebuild().empty()); }

TEST_F(GraphModelTest, ChainIsOneRowAndTheRendererNeverStartsOne)
{
    // Added downstream first, so the renderer and decoder are enumerated
    // before the source in any stable order.
    auto renderer = Add(u"Renderer", "i");
    auto decoder = Add(u"Decoder", "io");
    auto source = Add(u"Source", "o");
    Connect(OutputPin(source, 0), InputPin(decoder, 0));
    Connect(OutputPin(decoder, 0), InputPin(renderer, 0));
    // Order follows the connections from the source on, not the order of adding.
    EXPECT_EQ(Rebuild(), (Rows{{u"Source", u"Decoder", u"Renderer"}}));
}

// The first output continues the source's row. The second starts a new row with a placeholder
// under Source, so that Audio Decoder stands in the same column as Video Decoder.
TEST_F(GraphModelTest, SecondOutputOpensAnIndentedRow)
{
    auto source = Add(u"Source", "oo");
    auto videoDecoder = Add(u"Video Decoder", "io");
    auto videoRenderer = Add(u"Video Renderer", "i");
    auto audioDecoder = Add(u"Audio Decoder", "io");
    auto audioRenderer = Add(u"Audio Renderer", "i");
    Connect(OutputPin(source, 0), InputPin(videoDecoder, 0));
    Connect(OutputPin(videoDecoder, 0), InputPin(videoRenderer, 0));
    Connect(OutputPin(source, 1), InputPin(audioDecoder, 0));
    Connect(OutputPin(audioDecoder, 0), InputPin(audioRenderer, 0));
    EXPECT_EQ(Rebuild(), (Rows{{u"Source", u"Video Decoder", u"Video Renderer"},
                               {u"-", u"Audio Decoder", u"Audio Renderer"}}));
    // The "-" is a node with an empty filter pointer, which code walking the rows has to expect.
    EXPECT_FALSE(model_.rows[1][0].filter);
}

// Mux has two connected inputs but must appear in one row. The other source then stands alone,
// without a second Mux or a placeholder.
TEST_F(GraphModelTest, MultiplexerFedTwiceIsPlacedOnceAfterTheFirstSource)
{
    auto first = Add(u"First", "o");
    auto second = Add(u"Second", "o");
    auto mux = Add(u"Mux", "ii");
    Connect(OutputPin(first, 0), InputPin(mux, 0));
    Connect(OutputPin(second, 0), InputPin(mux, 1));
    // The expected row order is read from the graph, since it need not match the order in which
    // the sources were added.
    std::u16string earlier;
    for (auto& filter : Enumerated()) {
        if (filter.get() == first.get()) earlier = u"First";
        if (filter.get() == second.get()) earlier = u"Second";
        if (!earlier.empty()) break;
    }
    std::u16string later = earlier == u"First" ? u"Second" : u"First";
    EXPECT_EQ(Rebuild(), (Rows{{earlier, u"Mux"}, {later}}));
}

// A filter with free pins and one without pins are treated alike: neither has a connection. They
// follow the connected row even though Loose was added first.
TEST_F(GraphModelTest, UnconnectedFiltersShareTheLastRowInEnumerationOrder)
{
    auto loose = Add(u"Loose", "io");
    auto source = Add(u"Source", "o");
    auto renderer = Add(u"Renderer", "i");
    auto other = Add(u"Other", "");
    Connect(OutputPin(source, 0), InputPin(renderer, 0));
    // Collected in the graph's own order, so the test assumes nothing about how that relates to
    // adding.
    std::vector<std::u16string> unconnected;
    for (auto& filter : Enumerated())
        if (filter.get() == loose.get() || filter.get() == other.get())
            unconnected.push_back(filter.get() == loose.get() ? u"Loose" : u"Other");
    EXPECT_EQ(Rebuild(), (Rows{{u"Source", u"Renderer"}, unconnected}));
}

TEST_F(GraphModelTest, RebuildDropsRemovedFiltersAndNodesShareTheirFilter)
{
    auto a = Add(u"A", "");
    // Makes the name query fail. The node must still be in the model and be found by its filter
    // pointer.
    auto b = Add(u"B", "", {.failFilterInfo = true});
    Rebuild();
    ASSERT_EQ(model_.rows.size(), 1u);
    // FindNode returns a copy and FindNodePtr a pointer into the model. The copy keeps its own
    // references, so it stays usable after the rebuild below.
    std::optional<FilterNode> found = model_.FindNode(b.get());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filter.get(), b.get());
    EXPECT_EQ(found->Name(), u"");  // a filter that cannot name itself is drawn nameless
    EXPECT_EQ(found->name.get(), model_.FindNodePtr(b.get())->name.get());  // a copy shares the name

    ASSERT_EQ(graph_->RemoveFilter(b.get()), S_OK);
    // A rebuild replaces the old rows instead of adding to them, so the removed filter is gone
    // although found still refers to it.
    EXPECT_EQ(Rebuild(), (Rows{{u"A"}}));
    EXPECT_FALSE(model_.FindNode(b.get()));
}

} // namespace
} // namespace corvane::test
