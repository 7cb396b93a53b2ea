// The "Graph File" commands of the viewer, each one dialog and one graphfile call.
#include "graph_file_commands.h"

#include "graph_picture.h"
#include "graph_report_dialog.h"
#include "media_files.h"

#include <graphfile/graph_file.h>
#include <graphfile/graph_live.h>
#include <graphfile/graph_print.h>
#include <mediatype/hresult_text.h>

namespace corvane {

namespace {

// Each filter is a run of label and pattern pairs, each string ended by a null, and the whole
// closed by an empty string. The last written \0 and the literal's own terminator form that double
// null.
constexpr char16_t kGraphFilter[] = u"Graph Files (*.cvg)\0*.cvg\0All\0*.*\0";
constexpr char16_t kPictureFilter[] = u"PNG Pictures (*.png)\0*.png\0All\0*.*\0";
constexpr char16_t kDotFilter[] = u"Graphviz Files (*.dot)\0*.dot\0All\0*.*\0";

void Tell(HWND owner, const std::string& text, const char16_t* caption)
{
    MessageBoxW(owner, graphfile::Utf16(text).c_str(), caption, MB_OK);
}

std::string Narrow(const std::u16string& text) { return graphfile::Utf8(text); }

} // namespace

// The length comes from std::size because a view built from the pointer alone would stop at the
// first embedded null, after the first label. The count takes in the closing terminator too.
std::u16string_view GraphFileFilter() { return {kGraphFilter, std::size(kGraphFilter)}; }

bool OpenGraphFile(HINSTANCE instance, HWND owner, GraphRef& graph, std::u16string path)
{
    if (path.empty()) path = ChooseFileOfType(false, GraphFileFilter(), nullptr);
    if (path.empty()) return false;
    graphfile::GraphRecord record;
    std::string error;
    // The whole file is read into a record before NewGraph touches the current graph; this is what
    // leaves the old graph in place when reading fails.
    if (!graphfile::ReadGraphFile(Narrow(path), &record, &error)) {
        Tell(owner, error, u"Open Graph");
        return false;
    }
    HRESULT hr = NewGraph(graph);
    if (FAILED(hr) || !graph) {
        Tell(owner, "No new graph: " + mediatype::HResultText(hr), u"Open Graph");
        // Still true, although there is no new graph: NewGraph has already stopped and detached
        // the old one, so the caller must not go on showing it.
        return true;
    }
    ShowGraphReport(instance, owner, u"Open Graph", graphfile::OpenGraph(graph.get(), record));
    return true;
}

void SaveGraphFile(HWND owner, const GraphRef& graph)
{
    if (!graph) return;
    const std::u16string path = ChooseFileOfType(true, GraphFileFilter(), u"cvg");
    if (path.empty()) return;
    graphfile::GraphRecord record;
    std::string error;
    // The graph is recorded before the file is written, so a graph that cannot be read never
    // reaches WriteGraphFile.
    HRESULT hr = graphfile::RecordGraph(graph.get(), &record);
    if (FAILED(hr)) return Tell(owner, "The graph cannot be read: " + mediatype::HResultText(hr), u"Save Graph");
    if (!graphfile::WriteGraphFile(Narrow(path), record, &error)) Tell(owner, error, u"Save Graph");
}

void SaveGraphPictureFile(HWND owner, const GraphRef& graph, int width, int height)
{
    if (!graph) return;
    const std::u16string path = ChooseFileOfType(true, {kPictureFilter, std::size(kPictureFilter)}, u"png");
    if (path.empty()) return;
    // Works from the live graph and not from a GraphRecord, as the other two writers do.
    HRESULT hr = SaveGraphPicture(graph.get(), width, height, Narrow(path));
    if (FAILED(hr)) Tell(owner, Narrow(path) + ": not written: " + mediatype::HResultText(hr), u"Save Picture");
}

void ExportGraphvizFile(HWND owner, const GraphRef& graph)
{
    if (!graph) return;
    const std::u16string path = ChooseFileOfType(true, {kDotFilter, std::size(kDotFilter)}, u"dot");
    if (path.empty()) return;
    // Takes the same snapshot as SaveGraphFile; the DOT text is then built from the record alone,
    // without going back to the graph.
    graphfile::GraphRecord record;
    HRESULT hr = graphfile::RecordGraph(graph.get(), &record);
    if (FAILED(hr)) return Tell(owner, "The graph cannot be read: " + mediatype::HResultText(hr), u"Export Graphviz");
    std::string error;
    if (!graphfile::WriteTextFile(Narrow(path), graphfile::GraphDot(record), &error))
        Tell(owner, error, u"Export Graphviz");
}

} // namespace corvane
