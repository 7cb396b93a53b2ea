// Reading and writing graph files (the format is described in
// graph_record.h). Reading checks everything before it returns a record, so a
// file that cannot be read gives an error and nothing else; the caller's
// graph is never touched by a bad file.
//
//   graphfile::GraphRecord record;
//   std::string error;
//   if (!graphfile::ReadGraphFile(path, &record, &error)) tell(error);
//
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <graphfile/graph_record.h>

#include <string>
#include <string_view>

namespace graphfile {

// Parses text into *record. False with a one-line *error (a JSON syntax error
// gives its line and column) and *record left as it was.
bool ParseGraphFile(std::string_view text, GraphRecord* record, std::string* error);
// Reads and parses path; files over kMaxFileBytes are refused unread.
bool ReadGraphFile(const std::string& path, GraphRecord* record, std::string* error);

// The JSON text of record, indented, ending with a newline.
std::string FormatGraphFile(const GraphRecord& record);
// Writes FormatGraphFile's text with WriteTextFile.
bool WriteGraphFile(const std::string& path, const GraphRecord& record, std::string* error);
// Writes text to a temporary file beside path and renames it over path, so
// a failed write leaves an older file whole. False with *error. The DOT
// export writes through it too.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error);

} // namespace graphfile
