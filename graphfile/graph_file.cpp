// Graph files as JSON with nlohmann-json: every field checked on reading,
// with the path of the key in the error ("filters[2].clsid: ...").
#include <graphfile/graph_file.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace graphfile {

namespace {

using json = nlohmann::ordered_json;

// A bad file: the message is the error the caller shows.
struct BadFile {
    std::string message;
};

// Throws instead of returning, so the code after each check can rely on that check having passed.
// The exception ends in ParseGraphFile, which turns it into the error string.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw BadFile{where + ": " + what}; }

// Returns a reference into the object, not a copy, so the parsed tree must outlive the result.
// ParseGraphFile keeps its root alive for the whole of ReadGraph.
const json& Member(const json& object, const std::string& where, const char* key)
{
    if (!object.is_object()) Fail(where, "expected an object");
    auto it = object.find(key);
    if (it == object.end()) Fail(where, std::string("missing \"") + key + "\"");
    return *it;
}

// Joins the path of a value and one of its keys: "filters[2]" and "clsid" give "filters[2].clsid".
// An empty path stands for the root and gives the bare key, without a leading dot.
std::string Path(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }

std::string String(const json& object, const std::string& where, const char* key)
{
    const json& value = Member(object, where, key);
    if (!value.is_string()) Fail(Path(where, key), "expected a string");
    return value.get<std::string>();
}

// Only an absent key gives nullopt. A key that is present with another type, null included, fails
// just as a required string does.
std::optional<std::string> OptionalString(const json& object, const std::string& where, const char* key)
{
    if (!object.contains(key)) return std::nullopt;
    return String(object, where, key);
}

bool Bool(const json& object, const std::string& where, const char* key)
{
    const json& value = Member(object, where, key);
    if (!value.is_boolean()) Fail(Path(where, key), "expected true or false");
    return value.get<bool>();
}

// Takes non-negative integers up to max. A value such as -1 or 2.0 is stored by the JSON library
// as another number type and fails the first test, before get could convert it. The upper bound is
// what lets callers cast the result to a narrower type without losing bits.
uint64_t Unsigned(const json& object, const std::string& where, const char* key, uint64_t max)
{
    const json& value = Member(object, where, key);
    if (!value.is_number_unsigned() || value.get<uint64_t>() > max)
        Fail(Path(where, key), "expected a whole number from 0 to " + std::to_string(max));
    return value.get<uint64_t>();
}

GUID Guid(const json& object, const std::string& where, const char* key)
{
    GUID guid{};
    if (!ParseGuid(String(object, where, key), &guid)) Fail(Path(where, key), "expected a braced GUID");
    return guid;
}

const json& Array(const json& object, const std::string& where, const char* key)
{
    const json& value = Member(object, where, key);
    if (!value.is_array()) Fail(Path(where, key), "expected an array");
    return value;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<uint8_t> HexBytes(const std::string& hex, const std::string& where)
{
    // Two digits make one byte, so an odd length cannot be decoded. Both length checks come before
    // the vector is allocated, which keeps its size within kMaxFormatBytes. An empty string passes
    // and gives an empty block.
    if (hex.size() % 2) Fail(where, "odd number of hex digits");
    if (hex.size() / 2 > kMaxFormatBytes)
        Fail(where, "format block larger than " + std::to_string(kMaxFormatBytes) + " bytes");
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        // The position in the error is the offset from 0 in the hex string, not the byte index.
        // For "0a1g", i is 1 and the low digit is the bad one, so it reports 2 * 1 + 1 = 3.
        if (high < 0 || low < 0) Fail(where, "not a hex digit at " + std::to_string(2 * i + (high < 0 ? 0 : 1)));
        // The first digit of a pair is the high half: "af" gives 10 << 4 | 15 = 175.
        bytes[i] = uint8_t(high << 4 | low);
    }
    return bytes;
}

// The inverse of HexBytes: 175 gives digits 10 and 15, "af". Output is lower case, though HexBytes
// reads either case.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

PinRecord ReadPin(const json& value, const std::string& where)
{
    PinRecord pin;
    pin.id = String(value, where, "id");
    pin.name = String(value, where, "name");
    std::string direction = String(value, where, "direction");
    // The comparison is exact and case-sensitive. Without it, a misspelled direction would pass
    // for an input, since the next line tests for "output" alone.
    if (direction != "input" && direction != "output") Fail(Path(where, "direction"), "expected \"input\" or \"output\"");
    pin.output = direction == "output";
    return pin;
}

FilterRecord ReadFilter(const json& value, const std::string& where)
{
    FilterRecord filter;
    // Reading a required key first also proves that the value is an object, before the optional
    // keys are looked up.
    filter.name = String(value, where, "name");
    filter.clsid = Guid(value, where, "clsid");
    filter.sourceFile = OptionalString(value, where, "source_file");
    filter.sinkFile = OptionalString(value, where, "sink_file");
    filter.captureDevice = OptionalString(value, where, "capture_device");
    filter.module = OptionalString(value, where, "module");
    // A filter may leave out its pins and then has an empty list. ReadEnd will refuse a connection
    // that names such a filter, because it finds no pin there.
    if (value.contains("pins")) {
        const json& pins = Array(value, where, "pins");
        for (size_t i = 0; i < pins.size(); ++i)
            filter.pins.push_back(ReadPin(pins[i], Path(where, "pins") + "[" + std::to_string(i) + "]"));
    }
    return filter;
}

MediaTypeRecord ReadMediaType(const json& value, const std::string& where)
{
    MediaTypeRecord mt;
    mt.majortype = Guid(value, where, "majortype");
    mt.subtype = Guid(value, where, "subtype");
    mt.formattype = Guid(value, where, "formattype");
    mt.fixedSize = Bool(value, where, "fixed_size");
    mt.temporalCompression = Bool(value, where, "temporal_compression");
    // The cast loses nothing because Unsigned has already refused anything above UINT32_MAX.
    mt.sampleSize = uint32_t(Unsigned(value, where, "sample_size", UINT32_MAX));
    mt.format = HexBytes(String(value, where, "format"), Path(where, "format"));
    mt.text = OptionalString(value, where, "text").value_or("");
    return mt;
}

// Reads one end of a connection and checks it against the filters already in graph, so those must
// be complete before the first call. The output argument says which direction the named pin must
// have.
PinRef ReadEnd(const json& value, const std::string& where, const GraphRecord& graph, bool output)
{
    PinRef end;
    end.filter = size_t(Unsigned(value, where, "filter", SIZE_MAX));
    end.pin = String(value, where, "pin");
    // This range check must come before the index is used below. With 3 filters in the file, 0 to
    // 2 are accepted and 3 fails.
    if (end.filter >= graph.filters.size())
        Fail(Path(where, "filter"), "no filter " + std::to_string(end.filter) + " in the file (it lists " +
                                        std::to_string(graph.filters.size()) + ")");
    const PinRecord* pin = graph.filters[end.filter].FindPin(end.pin);
    if (!pin) Fail(Path(where, "pin"), "filter " + std::to_string(end.filter) + " lists no pin '" + end.pin + "'");
    if (pin->output != output) Fail(Path(where, "pin"), std::string("'") + end.pin + "' is not an " + (output ? "output" : "input"));
    return end;
}

// Builds the whole record or throws; a partly read one is never returned. The format name is
// checked before anything else, so unrelated JSON is reported as not being a graph file instead of
// as lacking some key.
GraphRecord ReadGraph(const json& root)
{
    if (!root.is_object()) Fail("file", "expected a JSON object");
    // The order of the three tests matters: root is const, and operator[] on a const object must
    // not be given a missing key.
    if (!root.contains("format") || !root["format"].is_string() || root["format"] != kFormatName)
        Fail("format", std::string("not a graph file (expected \"") + kFormatName + "\")");
    const json& version = Member(root, "", "version");
    if (!version.is_number_integer()) Fail("version", "expected a whole number");
    // The version is read as signed so that zero and negative numbers reach this test and are
    // named in the error. Versions 1 to kVersion are accepted.
    if (version.get<int64_t>() > kVersion || version.get<int64_t>() < 1)
        Fail("version", std::to_string(version.get<int64_t>()) + " is not supported (this program reads version " +
                            std::to_string(kVersion) + ")");
    GraphRecord graph;
    const json& filters = Array(root, "", "filters");
    // Filters are read before connections because ReadEnd looks up each end in graph.filters. A
    // connection refers to a filter by its position in this array, so the order must be kept.
    for (size_t i = 0; i < filters.size(); ++i)
        graph.filters.push_back(ReadFilter(filters[i], "filters[" + std::to_string(i) + "]"));
    const json& connections = Array(root, "", "connections");
    for (size_t i = 0; i < connections.size(); ++i) {
        const std::string where = "connections[" + std::to_string(i) + "]";
        ConnectionRecord c;
        // The last argument fixes the direction: "from" must name an output pin and "to" an input
        // pin.
        c.from = ReadEnd(Member(connections[i], where, "from"), where + ".from", graph, true);
        c.to = ReadEnd(Member(connections[i], where, "to"), where + ".to", graph, false);
        c.mediaType = ReadMediaType(Member(connections[i], where, "media_type"), where + ".media_type");
        graph.connections.push_back(std::move(c));
    }
    return graph;
}

// "line L, column C" of a byte offset (both from 1).
std::string Position(std::string_view text, size_t offset)
{
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

json WriteMediaType(const MediaTypeRecord& mt)
{
    return json{{"majortype", GuidText(mt.majortype)},   {"subtype", GuidText(mt.subtype)},
                {"formattype", GuidText(mt.formattype)}, {"fixed_size", mt.fixedSize},
                {"temporal_compression", mt.temporalCompression},
                {"sample_size", mt.sampleSize},          {"format", Hex(mt.format)},
                {"text", mt.text}};
}

json WriteFilter(const FilterRecord& filter)
{
    json value = json::object();
    value["name"] = filter.name;
    value["clsid"] = GuidText(filter.clsid);
    // Unset optional fields are left out instead of written as null, because OptionalString would
    // refuse a null when the file is read back.
    if (filter.sourceFile) value["source_file"] = *filter.sourceFile;
    if (filter.sinkFile) value["sink_file"] = *filter.sinkFile;
    if (filter.captureDevice) value["capture_device"] = *filter.captureDevice;
    if (filter.module) value["module"] = *filter.module;
    // Starting from an explicit array makes a filter without pins write [], which ReadFilter
    // accepts. A default json value would be null, which it refuses.
    json pins = json::array();
    for (const PinRecord& pin : filter.pins)
        pins.push_back({{"id", pin.id}, {"name", pin.name}, {"direction", pin.output ? "output" : "input"}});
    value["pins"] = std::move(pins);
    return value;
}

} // namespace

// Turns the exceptions of the parser and of the readers into false and a message. The record is
// assigned only once ReadGraph has returned, so a file that fails its checks leaves the caller's
// old record in place.
bool ParseGraphFile(std::string_view text, GraphRecord* record, std::string* error)
{
    // The handler for parse_error must come before the one for json::exception, its base class, or
    // the line and column would be lost. The library counts the byte from 1 and Position from 0,
    // hence the subtraction; a byte of 0 is kept at 0 so that it cannot wrap.
    try {
        json root = json::parse(text.begin(), text.end());
        *record = ReadGraph(root);
        return true;
    } catch (const json::parse_error& e) {
        *error = "not JSON: " + Position(text, e.byte ? e.byte - 1 : 0);
    } catch (const BadFile& e) {
        *error = e.message;
    } catch (const json::exception& e) {
        *error = std::string("not a graph file: ") + e.what();
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
    }
    return false;
}

bool ReadGraphFile(const std::string& path, GraphRecord* record, std::string* error)
{
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path through ec instead of throwing.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        *error = path + ": " + ec.message();
        return false;
    }
    // Checked before any content is loaded. A file of exactly kMaxFileBytes is accepted. The shift
    // turns bytes into MiB for the message: 3145728 >> 20 is 3.
    if (size > kMaxFileBytes) {
        *error = path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, not read";
        return false;
    }
    // Binary mode keeps line endings untranslated, so the parser's byte offsets match the file on
    // disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the stream failed without end-of-file, which is the
    // case caught here.
    if (!in && !in.eof()) {
        *error = path + ": cannot be read";
        return false;
    }
    const std::string bytes = text.str();
    if (bytes.size() > kMaxFileBytes) {  // grew after the size was read
        *error = path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, not read";
        return false;
    }
    if (ParseGraphFile(bytes, record, error)) return true;
    *error = path + ": " + *error;
    return false;
}

// Produces the text that ParseGraphFile reads. Filters are written in record order because the
// connections refer to them by index.
std::string FormatGraphFile(const GraphRecord& record)
{
    json filters = json::array();
    for (const FilterRecord& filter : record.filters) filters.push_back(WriteFilter(filter));
    json connections = json::array();
    for (const ConnectionRecord& c : record.connections)
        connections.push_back({{"from", {{"filter", c.from.filter}, {"pin", c.from.pin}}},
                               {"to", {{"filter", c.to.filter}, {"pin", c.to.pin}}},
                               {"media_type", WriteMediaType(c.mediaType)}});
    // The ordered JSON type keeps keys in insertion order, so the format name and version come
    // first in the file.
    json root = json::object();
    root["format"] = kFormatName;
    root["version"] = kVersion;
    root["filters"] = std::move(filters);
    root["connections"] = std::move(connections);
    // Invalid UTF-8 in a name is replaced rather than refusing the whole file.
    return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool WriteGraphFile(const std::string& path, const GraphRecord& record, std::string* error)
{
    // The whole text is built before WriteTextFile touches the disk.
    return WriteTextFile(path, FormatGraphFile(record), error);
}

// Writes a temporary file first and then renames it over the target, so a failed write leaves an
// existing file as it was.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error)
{
    // The temporary sits beside the target, in the same directory, since a rename generally cannot
    // move a file to another volume.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing pushes buffered data out now, so that an error such as a full disk shows in the
        // stream state tested next.
        out.flush();
        if (!out) {
            // Closed before removal because Windows does not normally delete a file that is still
            // open. On success the end of the block closes it, ahead of the rename.
            out.close();
            std::remove(temporary.c_str());
            *error = path + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        *error = path + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace graphfile
