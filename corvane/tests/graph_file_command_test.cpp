// The viewer's "Graph File" commands on the main window, with the file
// dialogs answered by the fixture: Save Graph, New, Open Graph gives the same
// graph drawn the same; a bad file changes nothing; reports are told in a
// message box or, when long, in the scrolling report dialog; the items are
// greyed and do nothing while the graph runs.
#include "edit_fixture.h"
#include "graph_report_dialog.h"
#include "resources.h"

#include <graphfile/graph_file.h>
#include <platform/screen_ext.h>

#include <filesystem>
#include <fstream>

namespace corvane::test {
namespace {

// Drives the main window's file commands and checks what becomes of the graph, the model's rows,
// the written files and the screen. A test queues the name a file dialog will give with Answer,
// sends the Command, then reads seen_, which collects the text of the boxes and dialogs that came
// up. Rows and pixels are read after Show, so that they reflect the latest change. Files are
// written beside the registry file named by CORVANE_REGISTRY, so that variable must be set before
// Folder or Path is called.
class GraphFileCommandTest : public MainWindowEditTest {
protected:
    std::u16string Path(const std::string& name) const
    {
        const std::string path = Folder() + "/" + name;
        return std::u16string(path.begin(), path.end());  // the temporary folder's path is ASCII
    }
    std::string Folder() const
    {
        const char* registry = getenv("CORVANE_REGISTRY");
        return std::filesystem::path(registry).parent_path().string();
    }
    // The client area as drawn on the screen, every other pixel.
    std::vector<COLORREF> Drawn()
    {
        RECT client{};
        GetClientRect(main_->Handle(), &client);
        std::vector<COLORREF> pixels;
        // Half the columns and half the rows are read: a client area of 240 by 268 gives 120 * 134
        // = 16080 pixels, row by row. Two results can be compared only while the window keeps its
        // size and place.
        for (LONG y = 0; y < client.bottom; y += 2)
            for (LONG x = 0; x < client.right; x += 2) {
                POINT p{x, y};
                ClientToScreen(main_->Handle(), &p);
                pixels.push_back(PlatformScreenPixel(p.x, p.y));
            }
        return pixels;
    }
    // Interface and iid must name the same interface, since OutVoid passes the pointer untyped. A
    // failed ASSERT_EQ leaves only this helper; the calling test goes on.
    template <class Interface> void SetFile(const ComPtr<IBaseFilter>& filter, REFIID iid, const std::u16string& file)
    {
        ComPtr<Interface> files;
        ASSERT_EQ(filter->QueryInterface(iid, files.OutVoid()), S_OK);
        // The choice has to be made at compile time: each interface has just one of the two
        // methods, and the branch not taken is discarded instead of compiled.
        if constexpr (std::is_same_v<Interface, IFileSourceFilter>)
            ASSERT_EQ(files->Load(file.c_str(), nullptr), S_OK);
        else
            ASSERT_EQ(files->SetFileName(file.c_str(), nullptr), S_OK);
    }
    bool Greyed(UINT command)
    {
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(main_->MenuBar(), SHCMBM_GETSUBMENU, 0, kCmdMenuBarPopup));
        // Without a menu the answer is false. GetMenuState gives -1 for a command that is not in
        // the menu, which has the MF_GRAYED bit set, so a test needs to see an item enabled as
        // well as greyed.
        return menu && (GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    // A file of count filters whose class nobody registered.
    std::u16string UnknownFilters(const std::string& name, int count)
    {
        graphfile::GraphRecord record;
        for (int i = 0; i < count; ++i)
            record.filters.push_back({"Gone " + std::to_string(i), {0x0BADC1A5, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}}});
        std::string error;
        EXPECT_TRUE(graphfile::WriteGraphFile(Folder() + "/" + name, record, &error)) << error;
        return Path(name);
    }
};

TEST_F(GraphFileCommandTest, SaveNewAndOpenGiveTheSameGraphDrawnTheSame)
{
    // These classes are registered, because Open Graph has to create each filter again from the
    // class id in the file.
    auto src = AddEdit(CLSID_EditFileSource, u"Src");
    auto pass = AddEdit(CLSID_EditPass, u"Pass");
    auto sink = AddEdit(CLSID_EditFileSink, u"Sink");
    // A filter without connections, which must come back from the file too.
    AddEdit(CLSID_EditMixer, u"Loose");
    SetFile<IFileSourceFilter>(src, IID_IFileSourceFilter, u"/media/in.mp4");
    SetFile<IFileSinkFilter>(sink, IID_IFileSinkFilter, Path("out.tarn"));
    Connect(EditPin(src.get(), 0), EditPin(pass.get(), 0));
    Connect(EditPin(pass.get(), 1), EditPin(sink.get(), 0));
    // Drops the test's own references, so that they do not keep the old filters alive once New
    // replaces the graph.
    src.Reset(), pass.Reset(), sink.Reset();
    Show();
    const auto rows = RowNames(main_->Model());
    const std::u16string graph = Describe();
    const std::vector<COLORREF> drawn = Drawn();

    Answer({Path("saved")});  // the type's extension is added
    Command(kCmdSaveGraph);
    ASSERT_TRUE(std::filesystem::exists(Folder() + "/saved.cvg"));

    // The empty view in between proves that the rows compared later come from the file and are not
    // left over.
    Command(kCmdNew);
    Show();
    ASSERT_TRUE(main_->Model().rows.empty());

    Answer({Path("saved.cvg")});
    Command(kCmdOpenGraph);
    Show();
    // New replaced the window's graph, so the fixture's graph_ must be set to the present one
    // before the checks and before the test ends.
    graph_ = main_->Graph();
    // The message is built only when the check fails, so at(0) is not reached with an empty seen_.
    EXPECT_TRUE(seen_.empty()) << Narrow(seen_.at(0));
    EXPECT_EQ(RowNames(main_->Model()), rows);
    EXPECT_EQ(Describe(), graph);
    EXPECT_TRUE(Drawn() == drawn) << "the view is drawn as before";

    Answer({Path("view.png")});
    Command(kCmdSavePicture);
    std::ifstream png(Folder() + "/view.png", std::ios::binary);
    // A PNG file starts with one byte before the letters "PNG", hence signature + 1. The zeros
    // make a file that cannot be read fail the comparison.
    char signature[4] = {};
    png.read(signature, 4);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    Answer({Path("graph.dot")});
    Command(kCmdExportGraphviz);
    std::ifstream dot(Folder() + "/graph.dot");
    std::string first;
    std::getline(dot, first);
    EXPECT_EQ(first, "digraph graph_file {");
    EXPECT_TRUE(seen_.empty()) << Narrow(seen_.at(0));
}

TEST_F(GraphFileCommandTest, ABadFileIsToldAndLeavesTheGraphAsItWas)
{
    AddEdit(CLSID_EditPass, u"Kept");
    const GraphRef before = main_->Graph();
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the command reads it.
    std::ofstream(Folder() + "/bad.cvg") << "{\"format\": \"corvane-graph\",";
    Answer({Path("bad.cvg")});
    Command(kCmdOpenGraph);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_NE(Narrow(seen_[0]).find("Open Graph: " + Folder() + "/bad.cvg: not JSON: line 1, column"),
              std::string::npos)
        << Narrow(seen_[0]);
    // The reference in before keeps the old graph's address from being reused, so equal pointers
    // mean the same graph.
    EXPECT_EQ(main_->Graph().get(), before.get());
    EXPECT_EQ(Describe(), u"Kept|");
}

TEST_F(GraphFileCommandTest, AShortReportIsAMessageBoxAndALongOneScrollsInItsDialog)
{
    Answer({UnknownFilters("one.cvg", 1)});
    Command(kCmdOpenGraph);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(Narrow(seen_[0]), "Open Graph: filter 'Gone 0': class {0BADC1A5-0000-4000-8000-000000000001} is not "
                                "registered: REGDB_E_CLASSNOTREG (0x80040154)");

    // seen_ keeps growing, so it is emptied before the second report is counted.
    seen_.clear();
    Answer({UnknownFilters("many.cvg", int(kShortReportLines) + 1)});
    Command(kCmdOpenGraph);
    ASSERT_EQ(seen_.size(), 1u);
    const std::string report = Narrow(seen_[0]);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(report.rfind("Graph Report: filter 'Gone 0': ", 0), 0u) << report;
    EXPECT_NE(report.find("|  "), std::string::npos) << "long lines wrap into indented rows: " << report;
    // The names run from 0 to kShortReportLines, so 'Gone 4' exists only while that constant is at
    // least 4.
    EXPECT_NE(report.find("'Gone 4'"), std::string::npos) << report;
}

TEST_F(GraphFileCommandTest, WhileRunningTheItemsAreGreyedAndDoNothing)
{
    AddEdit(CLSID_EditPass, u"Pass");
    for (UINT item : {kCmdOpenGraph, kCmdSaveGraph, kCmdSavePicture, kCmdExportGraphviz}) EXPECT_FALSE(Greyed(item));
    Command(kCmdRun);
    for (UINT item : {kCmdOpenGraph, kCmdSaveGraph, kCmdSavePicture, kCmdExportGraphviz}) {
        EXPECT_TRUE(Greyed(item)) << item;
        Command(item);  // no dialog opens: the fixture would note one it has no answer for
    }
    EXPECT_TRUE(seen_.empty()) << Narrow(seen_.at(0));
    Command(kCmdStop);
    for (UINT item : {kCmdOpenGraph, kCmdSaveGraph, kCmdSavePicture, kCmdExportGraphviz}) EXPECT_FALSE(Greyed(item));
}

} // namespace
} // namespace corvane::test
