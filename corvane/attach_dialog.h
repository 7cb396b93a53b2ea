// The "Attach..." dialog (resource 135): the graphs that the user's other
// programs publish (graph_publishing.h), one line each with the program, its
// process id, the number of filters and the state (wrapped to the list's
// width), or a line saying that there are none. Choosing one (the Attach button, a double tap, or Enter on
// a selected line) gives its address; Cancel, Done and closing give none.
//
//   const std::string address = ChoosePublishedGraph(instance, main, OtherProgramsGraphs());
//
// User-interface thread only; modal.
#pragma once

#include <graphfile/graph_attach.h>
#include <platform/resources.h>
#include <platform/winuser.h>
#include <string>
#include <vector>

namespace corvane {

inline constexpr int kAttachChoose = 1001; // the Attach button
inline constexpr int kAttachPrompt = 1003;
inline constexpr int kAttachList = 1004;
inline constexpr char16_t kNoPublishedGraphs[] = u"No other program publishes a graph.";

PlatformDialogTemplate AttachDialogTemplate();

// The published graphs but this process's own.
std::vector<graphfile::PublishedGraph> OtherProgramsGraphs();
// "corvane-cli (pid 4711): 4 filters, running" (":2" after the pid for a
// process's second graph).
std::u16string PublishedGraphLine(const graphfile::PublishedGraph& graph);

// The chosen graph's address ("PID:N"), empty when none was chosen.
std::string ChoosePublishedGraph(HINSTANCE instance, HWND owner,
                                 const std::vector<graphfile::PublishedGraph>& graphs);

} // namespace corvane
