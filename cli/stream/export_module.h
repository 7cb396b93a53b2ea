// The contract between corvane-cli and corvane_cli_export.so, the module that
// holds `stream export` with FFmpeg's libraries. The program loads it only
// for export, so the other commands start without loading FFmpeg (about 30 ms
// of dynamic linking a run). C linkage; nothing but an int crosses it.
#pragma once

namespace cli::stream {

struct ExportRequest {
    const char* file;   // the stream file
    const char* out;    // what to write
    int quiet;          // no progress bar, no closing line
    int json;           // the closing line as JSON
};

// The module's one export: the command's exit code (0, 1, 2 as `stream export
// --help` says); errors already printed on stderr.
using ExportEntry = int (*)(const ExportRequest*);
inline constexpr const char* kExportModule = "corvane_cli_export.so";
inline constexpr const char* kExportEntry = "CorvaneStreamExport";

} // namespace cli::stream
