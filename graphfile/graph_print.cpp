// The text and DOT forms of a graph record.
#include <graphfile/graph_print.h>

#include <graphfile/graph_live.h>

#include <algorithm>

namespace graphfile {

namespace {

// Escapes text for the HTML-like labels that Node builds. It works in one pass over the input, so
// an ampersand it adds is not escaped again: "a<b" becomes "a&lt;b".
std::string Html(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Makes a double-quoted DOT string for the edge labels. Backslashes are doubled so that Graphviz
// does not take them as the start of an escape, and a newline becomes a space to keep the label on
// one line.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

// Gives the position of a pin in filter.pins, which is also its port number in the drawing. The
// first match wins, and an id that is not listed gives 0.
size_t PinIndex(const FilterRecord& filter, const std::string& id)
{
    for (size_t i = 0; i < filter.pins.size(); ++i)
        if (filter.pins[i].id == id) return i;
    return 0;
}

// One cell of a pin column, or an empty one when that side has no more pins.
std::string PinCell(const std::vector<size_t>& side, size_t row, const FilterRecord& filter)
{
    if (row >= side.size()) return "<td border=\"0\"></td>";
    // The port is numbered by the pin's index in the filter, not by its row, so that it matches
    // what PinIndex gives for the edges.
    return "<td port=\"p" + std::to_string(side[row]) + "\">" + Html(filter.pins[side[row]].name) + "</td>";
}

// Draws a filter as a table with inputs on the left, the title in the middle and outputs on the
// right.
std::string Node(const FilterRecord& filter, size_t index)
{
    std::vector<size_t> inputs, outputs;
    // Splits pin indices by direction. For an input followed by two outputs, inputs is {0} and
    // outputs is {1, 2}, which makes two rows, the second with an empty left cell.
    for (size_t i = 0; i < filter.pins.size(); ++i) (filter.pins[i].output ? outputs : inputs).push_back(i);
    // The 1 gives a filter without pins a row to hold its title.
    const size_t rows = std::max<size_t>({inputs.size(), outputs.size(), 1});
    std::string title = "<b>" + Html(filter.name) + "</b>";
    const std::string className = RegisteredClassName(filter.clsid);
    if (!className.empty() && className != filter.name) title += "<br/><font point-size=\"10\">" + Html(className) + "</font>";
    std::string label = "<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\">";
    for (size_t row = 0; row < rows; ++row) {
        label += "<tr>" + PinCell(inputs, row, filter);
        // The title cell is added once, because its rowspan already covers the rows below.
        if (row == 0)
            label += "<td rowspan=\"" + std::to_string(rows) + "\" bgcolor=\"#d8c8a8\">" + title + "</td>";
        label += PinCell(outputs, row, filter) + "</tr>";
    }
    label += "</table>";
    // The node name, "f" and the index, must stay the same as the one GraphDot writes in its
    // edges.
    return "  f" + std::to_string(index) + " [label=<" + label + ">];\n";
}

} // namespace

std::string GraphDot(const GraphRecord& record)
{
    std::string dot = "digraph graph_file {\n  rankdir=LR;\n  node [shape=plaintext, fontname=\"Helvetica\"];\n"
                      "  edge [fontname=\"Helvetica\", fontsize=10];\n";
    for (size_t i = 0; i < record.filters.size(); ++i) dot += Node(record.filters[i], i);
    for (const ConnectionRecord& c : record.connections) {
        // Indexes the filters directly, so each connection must refer to a filter in the record.
        // ReadEnd ensures this for records read from a file.
        const size_t from = PinIndex(record.filters[c.from.filter], c.from.pin);
        const size_t to = PinIndex(record.filters[c.to.filter], c.to.pin);
        dot += "  f" + std::to_string(c.from.filter) + ":p" + std::to_string(from) + ":e -> f" +
               std::to_string(c.to.filter) + ":p" + std::to_string(to) + ":w [label=" + Quoted(c.mediaType.text) + "];\n";
    }
    return dot + "}\n";
}

std::string GraphText(const GraphRecord& record)
{
    std::string text = "filters:\n";
    for (size_t i = 0; i < record.filters.size(); ++i) {
        const FilterRecord& f = record.filters[i];
        // The number printed is the filter's index, the same one that connections in the file use.
        text += "  " + std::to_string(i) + " '" + f.name + "' " + GuidText(f.clsid);
        const std::string className = RegisteredClassName(f.clsid);
        if (!className.empty()) text += " " + className;
        text += "\n";
        if (f.sourceFile) text += "      source file: " + *f.sourceFile + "\n";
        if (f.sinkFile) text += "      sink file: " + *f.sinkFile + "\n";
        if (f.captureDevice) text += "      camera: " + *f.captureDevice + "\n";
        // The trailing space in "input " pads it to the width of "output", so the names line up.
        for (const PinRecord& pin : f.pins)
            text += std::string("      ") + (pin.output ? "output" : "input ") + " '" + pin.name + "' (id '" + pin.id + "')\n";
    }
    text += "connections:\n";
    for (const ConnectionRecord& c : record.connections)
        text += "  " + PinLabel(record, c.from) + " -> " + PinLabel(record, c.to) + ": " + c.mediaType.text + "\n";
    return text;
}

} // namespace graphfile
