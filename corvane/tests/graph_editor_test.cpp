// The editing operations on real graphs: each case builds a graph, answers
// the dialogs the operation opens, and checks the graph and the messages.
#include "edit_fixture.h"
#include "graph_editor.h"

#include <platform/modules.h>

#include <functional>

namespace corvane::test {
namespace {

// The code is appended directly to the text, so any separator has to be part of the text. Success
// codes are printed like failures, and zero still gives one digit.
TEST(WithCode, LowerCaseHexWithoutPrefixOrLeadingZeros)
{
    EXPECT_EQ(WithCode(u"Render pin: ", VFW_S_PARTIAL_RENDER), u"Render pin: 40242");
    EXPECT_EQ(WithCode(u"x", E_ABORT), u"x80004004");
    EXPECT_EQ(WithCode(u"x", VFW_E_TYPE_NOT_ACCEPTED), u"x8004022a");
    EXPECT_EQ(WithCode(u"x", S_OK), u"x0");
}

// Up to three filters of a case, kept alive while its operation runs. Members a builder leaves out
// are null.
struct Filters {
    ComPtr<IBaseFilter> a, b, c;
};

// One row of the table: build prepares the graph, run performs the operation while the timer
// supplies the answers, and the remaining fields are compared afterwards.
struct EditCase {
    const char* what;
    // Builds the graph; the filters it returns are handed to the operation.
    std::function<Filters(EditTest&)> build;
    // Taken one per selection or file dialog. An empty string cancels a dialog, whereas an empty
    // list means that none may open.
    std::vector<std::u16string> answers;
    std::function<void(GraphEditor&, Filters&)> run;
    std::u16string after;  // Describe() afterwards
    // The complete expected record in order, including any dialog noted as unexpected.
    std::vector<std::u16string> messages;
};

// The using declarations make the helpers public, so that the free builder functions and the
// lambdas of the table can call them.
class GraphEditorTest : public EditTest {
public:
    using EditTest::Add;
    using EditTest::AddEdit;
    using EditTest::Connect;
};

// Src -> Sink, the connection the insertions work on.
Filters Chain(EditTest& t)
{
    // Valid because Operations passes its own fixture, which is a GraphEditorTest.
    auto& test = static_cast<GraphEditorTest&>(t);
    Filters f{test.Add(u"Src", "o"), test.Add(u"Sink", "i"), {}};
    test.Connect(OutputPin(f.a, 0), InputPin(f.b, 0));
    return f;
}

GraphEditorTest& As(EditTest& t) { return static_cast<GraphEditorTest&>(t); }

// Pin names show which filter is meant: the fixture's own filters use "i" and "o", those of
// kEditClasses "In0", "Out0" and so on. For "Edit Mixer" the answers "In1" and "Out1" choose the
// second pin of each direction, and the expected links name the same pins. The cases also fix what
// remains after a failure: cancelling the catalogue in InsertHere keeps Src:o>Sink:i, while a
// refusal by "Edit Picky" leaves the new filter in the graph and the old connection broken.
const EditCase kCases[] = {
    {"insert a filter named after its catalogue entry", [](EditTest&) { return Filters{}; }, {u"Edit Pass"},
     [](GraphEditor& e, Filters&) { EXPECT_TRUE(e.InsertFilter()); }, u"Edit Pass|", {}},
    {"insert a file source named after its file", [](EditTest&) { return Filters{}; },
     {u"Edit File Source", u"/tmp/clip.mp4"}, [](GraphEditor& e, Filters&) { EXPECT_TRUE(e.InsertFilter()); },
     u"/tmp/clip.mp4|", {}},
    {"insert a file sink named after its file", [](EditTest&) { return Filters{}; },
     {u"Edit File Sink", u"/tmp/events.log"}, [](GraphEditor& e, Filters&) { EXPECT_TRUE(e.InsertFilter()); },
     u"/tmp/events.log|", {}},
    {"cancelled catalogue inserts nothing", [](EditTest&) { return Filters{}; }, {u""},
     [](GraphEditor& e, Filters&) { EXPECT_FALSE(e.InsertFilter()); }, u"|", {}},
    {"partial render shows its success code",
     [](EditTest& t) {
         // Mid has two outputs but the graph has a single Sink. Src reaches Mid and one output
         // reaches Sink; the other finds no input left, so the render is partial and its success
         // code is shown.
         Filters f{As(t).Add(u"Src", "o"), As(t).Add(u"Mid", "ioo"), As(t).Add(u"Sink", "i")};
         return f;
     },
     {}, [](GraphEditor& e, Filters& f) { e.RenderPin(OutputPin(f.a, 0)); },
     u"Mid,Sink,Src|Mid:o>Sink:i,Src:o>Mid:i", {u"Render Pin: Render pin: 40242"}},
    {"render pin with no free output anywhere", [](EditTest& t) { return Filters{As(t).Add(u"Sink", "i")}; }, {},
     [](GraphEditor& e, Filters&) { e.RenderChosenPin(); }, u"Sink|", {u"Render Pin: No unconnected pins"}},
    {"connect pin with no free input anywhere", [](EditTest& t) { return Filters{As(t).Add(u"Src", "o")}; }, {},
     [](GraphEditor& e, Filters&) { e.ConnectChosenPin(false); }, u"Src|",
     {u"Connect Pins: No unconnected inputs"}},
    {"connect direct without a common type adds nothing",
     [](EditTest& t) { return Filters{As(t).Add(u"Src", "o"), As(t).AddEdit(CLSID_EditPicky, u"Picky")}; },
     {u"Src"},
     [](GraphEditor& e, Filters&) { e.ConnectChosenPin(true); }, u"Picky,Src|",
     {u"Connect Pin: Connect pins failed: 8004022a"}},
    {"insert here with one input and one output asks nothing more", Chain, {u"Edit Pass"},
     [](GraphEditor& e, Filters& f) { EXPECT_EQ(e.InsertHere(OutputPin(f.a, 0)), S_OK); },
     u"Edit Pass,Sink,Src|Edit Pass:Out0>Sink:i,Src:o>Edit Pass:In0", {}},
    {"insert here asks for the new filter's pins", Chain, {u"Edit Mixer", u"In1", u"Out1"},
     [](GraphEditor& e, Filters& f) { EXPECT_EQ(e.InsertHere(OutputPin(f.a, 0)), S_OK); },
     u"Edit Mixer,Sink,Src|Edit Mixer:Out1>Sink:i,Src:o>Edit Mixer:In1", {}},
    {"insert here refused upstream leaves the connection broken", Chain, {u"Edit Picky"},
     [](GraphEditor& e, Filters& f) { EXPECT_TRUE(FAILED(e.InsertHere(OutputPin(f.a, 0)))); },
     u"Edit Picky,Sink,Src|", {}},
    {"insert here cancelled", Chain, {u""},
     [](GraphEditor& e, Filters& f) { EXPECT_EQ(e.InsertHere(OutputPin(f.a, 0)), E_ABORT); },
     u"Sink,Src|Src:o>Sink:i", {}},
    {"insert after an input pin breaks its connection and reconnects nothing", Chain, {u"i", u"Edit Pass"},
     [](GraphEditor& e, Filters& f) { e.InsertAfter(f.b.get()); }, u"Edit Pass,Sink,Src|",
     {u"Insert After: Reconnect failed: 80040208"}},
    {"insert after an output pin", Chain, {u"o", u"Edit Pass"},
     [](GraphEditor& e, Filters& f) { e.InsertAfter(f.a.get()); },
     u"Edit Pass,Sink,Src|Edit Pass:Out0>Sink:i,Src:o>Edit Pass:In0", {}},
    {"insert after cancelled at the pin", Chain, {u""}, [](GraphEditor& e, Filters& f) { e.InsertAfter(f.a.get()); },
     u"Sink,Src|Src:o>Sink:i", {u"Insert After: Reconnect failed: 80004004"}},
    {"insert after a filter without pins stops quietly", [](EditTest& t) { return Filters{As(t).Add(u"Empty", "")}; },
     {}, [](GraphEditor& e, Filters& f) { e.InsertAfter(f.a.get()); }, u"Empty|", {}},
    {"disconnect pins between two filters",
     [](EditTest& t) {
         // Mid is connected on both sides, so the case shows that inputs and outputs are both
         // disconnected while all three filters stay in the graph.
         Filters f{As(t).Add(u"Src", "o"), As(t).Add(u"Mid", "io"), As(t).Add(u"Sink", "i")};
         As(t).Connect(OutputPin(f.a, 0), InputPin(f.b, 0));
         As(t).Connect(OutputPin(f.b, 0), InputPin(f.c, 0));
         return f;
     },
     {}, [](GraphEditor& e, Filters& f) { e.DisconnectPins(f.b.get()); }, u"Mid,Sink,Src|", {}},
    {"connect filters", [](EditTest& t) { return Filters{As(t).Add(u"Src", "o"), As(t).Add(u"Sink", "i")}; }, {},
     [](GraphEditor& e, Filters& f) { e.ConnectFilters(f.a.get(), f.b.get()); }, u"Sink,Src|Src:o>Sink:i",
     {}},
    {"connect filters cancelled is told with E_ABORT",
     [](EditTest& t) { return Filters{As(t).Add(u"Src", "oo"), As(t).Add(u"Sink", "i")}; }, {u""},
     [](GraphEditor& e, Filters& f) { e.ConnectFilters(f.a.get(), f.b.get()); }, u"Sink,Src|",
     {u"Connect Pin: Connect pins failed: 80004004"}},
    {"connect filters from a filter without a free output", Chain, {},
     [](GraphEditor& e, Filters& f) { e.ConnectFilters(f.a.get(), f.b.get()); }, u"Sink,Src|Src:o>Sink:i",
     {u"Connect Pin: Connect pins failed: 80070057"}},
};

TEST_F(GraphEditorTest, Operations)
{
    for (const EditCase& c : kCases) {
        // Names the case in every failure below, as all rows share the same assertions.
        SCOPED_TRACE(c.what);
        // A fresh graph per case; the fixture's filters die with the old one.
        ASSERT_EQ(NewGraph(graph_), S_OK);
        Filters filters = c.build(*this);
        // Drops whatever was noted while building, so that the record covers the operation alone.
        seen_.clear();
        // Replaces the whole queue, so answers left over from a failed case cannot reach this one.
        Answer(c.answers);
        {
            // The editor is gone before the graph is described, so the checks see the state it
            // leaves behind.
            GraphEditor editor(GetModuleHandleW(nullptr), nullptr, graph_);
            c.run(editor, filters);
        }
        EXPECT_EQ(Narrow(Describe()), Narrow(c.after));
        // Narrowed so that a mismatch is printed as readable text.
        std::vector<std::string> seen, expected;
        for (const auto& s : seen_) seen.push_back(Narrow(s));
        for (const auto& s : c.messages) expected.push_back(Narrow(s));
        EXPECT_EQ(seen, expected);
        // An answer left over means that the operation asked fewer questions than the case
        // expects, which the graph and the messages might not show.
        EXPECT_TRUE(answers_.empty()) << "dialogs that never opened";
    }
    // Lets go of the last case's graph too, as the loop replaces a graph only at the start of the
    // next case.
    ASSERT_EQ(NewGraph(graph_), S_OK);
}

TEST_F(GraphEditorTest, FileSourceWithCancelledFileIsNamedByTheGraph)
{
    // The first answer picks the catalogue entry, the empty one cancels the file dialog that
    // follows. InsertFilter must still succeed and hand out the filter.
    Answer({u"Edit File Source", u""});
    GraphEditor editor(GetModuleHandleW(nullptr), nullptr, graph_);
    ComPtr<IBaseFilter> filter;
    ASSERT_TRUE(editor.InsertFilter(filter.Out()));
    ASSERT_TRUE(filter);
    FILTER_INFO info{};
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    // Gives back the reference from QueryFilterInfo. The comparison below uses only the address,
    // and graph_ keeps the graph alive.
    if (info.pGraph) info.pGraph->Release();
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(graph_.get()));
    // Added without a name, it has the one the graph gives its class: the
    // registered name, not a file's.
    EXPECT_EQ(std::u16string(info.achName), u"Edit File Source");
    // Neither a message box nor an unscripted dialog appeared, so cancelling the file is not
    // reported as an error.
    EXPECT_TRUE(seen_.empty());
}

// No answers are scripted, so any dialog would be recorded as unexpected and any listed message
// box as a message. An empty record therefore shows that the calls returned without asking or
// telling the user anything.
TEST_F(GraphEditorTest, NoGraphDoesNothing)
{
    GraphRef none;
    GraphEditor editor(GetModuleHandleW(nullptr), nullptr, none);
    EXPECT_FALSE(editor.InsertFilter());
    editor.RenderChosenPin();
    editor.ConnectChosenPin(true);
    EXPECT_TRUE(seen_.empty());
}

} // namespace
} // namespace corvane::test
