// A filter graph as a graph file holds it: the filters in the graph's
// enumeration order with their names, classes, files, camera and pins, and
// the connections with their agreed media types. The record is what the
// reader builds from a file before anything touches a graph, what the saver
// reads from a live graph, and what the text, DOT and JSON writers print.
//
// The file (".cvg") is JSON in UTF-8:
//
//   {
//     "format": "corvane-graph", "version": 1,
//     "filters": [
//       {"name": "clip.mp4", "clsid": "{...}", "source_file": "/media/clip.mp4",
//        "module": "/opt/corvane/bin/stockfilters.so",
//        "pins": [{"id": "Video", "name": "Video", "direction": "output"}]},
//       ...
//     ],
//     "connections": [
//       {"from": {"filter": 0, "pin": "Video"}, "to": {"filter": 1, "pin": "In"},
//        "media_type": {"majortype": "{...}", "subtype": "{...}", "formattype": "{...}",
//                       "fixed_size": false, "temporal_compression": true, "sample_size": 0,
//                       "format": "b0000000...", "text": "Video/H264 176x144 25fps"}}
//     ]
//   }
//
// Optional filter keys: "source_file" (IFileSourceFilter), "sink_file"
// (IFileSinkFilter), "capture_device" (the camera's legacy name, "CAM1:"),
// "module" (the class's server path, for the reader only; never used to
// open). "text" of a media type is for the reader too: opening uses the
// fields. Keys the reader does not know are ignored.
//
// Limits, each a clear error and no record: files over kMaxFileBytes, format
// blocks over kMaxFormatBytes or of odd hex length, another "format", a
// "version" above kVersion, a connection naming a filter index or pin the
// file does not list.
#pragma once

#include <platform/dshow_types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace graphfile {

inline constexpr char kFormatName[] = "corvane-graph";
inline constexpr int kVersion = 1;
inline constexpr size_t kMaxFileBytes = 16u << 20;
inline constexpr size_t kMaxFormatBytes = 1u << 20;
inline constexpr char kExtension[] = ".cvg";

// Text is UTF-8 throughout the record.
struct PinRecord {
    std::string id;
    std::string name;
    bool output = false;
};

struct MediaTypeRecord {
    GUID majortype{};
    GUID subtype{};
    GUID formattype{};
    bool fixedSize = false;
    bool temporalCompression = false;
    uint32_t sampleSize = 0;
    std::vector<uint8_t> format;
    std::string text;
};

struct FilterRecord {
    std::string name;
    CLSID clsid{};
    std::optional<std::string> sourceFile;
    std::optional<std::string> sinkFile;
    std::optional<std::string> captureDevice;
    std::optional<std::string> module;
    std::vector<PinRecord> pins;

    // The stored pin with this id, or null.
    const PinRecord* FindPin(const std::string& pinId) const;
};

struct PinRef {
    size_t filter = 0;
    std::string pin;
};

struct ConnectionRecord {
    PinRef from;
    PinRef to;
    MediaTypeRecord mediaType;
};

struct GraphRecord {
    std::vector<FilterRecord> filters;
    std::vector<ConnectionRecord> connections;
};

// ---- Small conversions shared by the writers and the graph code ----------------
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidText(REFGUID guid);
// False for anything but the braced form.
bool ParseGuid(const std::string& text, GUID* guid);

// The record's type as an AM_MEDIA_TYPE whose pbFormat points into record
// (no allocation; valid while record lives and is unchanged).
AM_MEDIA_TYPE MediaTypeView(const MediaTypeRecord& record);
// The fields of mt, its format block copied, its text described (Printable).
MediaTypeRecord RecordMediaType(const AM_MEDIA_TYPE& mt);
// text with control characters written as \xNN: a FOURCC name keeps its
// zero bytes (the AAC tag's subtype is "\xff\0\0\0"), which would otherwise
// end a C string, a terminal line or a DOT label early.
std::string Printable(const std::string& text);
// Same major, sub and format type and the same format bytes.
bool SameMediaType(const MediaTypeRecord& a, const MediaTypeRecord& b);

// "filter 'Name'" / "pin 'Name'.'id'" as the report and the text use them.
std::string FilterLabel(const GraphRecord& graph, size_t filter);
std::string PinLabel(const GraphRecord& graph, const PinRef& pin);

} // namespace graphfile
