// GraphAnswers: the answer of a published graph to one request line of the
// protocol in platform/graph_publishing.h. Runs on the publisher's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::dshow {

class FilterGraph;

// The answer line (without its '\n'), or nothing when the line is not a JSON
// object with a whole-number "v": the client is then closed.
std::optional<std::string> AnswerRequest(std::string_view line, FilterGraph& graph, int number);

} // namespace platform::dshow
