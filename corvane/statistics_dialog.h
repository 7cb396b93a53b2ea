// The Statistics dialog (resource 134): every connection of the graph as
// "upstream filter:pin -> downstream filter:pin" with its samples, bytes,
// rate, buffers in use and buffer waits; every renderer's frames drawn and
// dropped (IQualProp); and the graph manager's named statistics (IAMStats).
// The list is read again once a second while the dialog is open, through
// its own ConnectionRates, so its rates are the dialog's own seconds.
//
//   ShowStatistics(instance, mainWindow, graph, ReadAllocatorCounters);
//
// User-interface thread only; modal.
#pragma once

#include "connection_rates.h"
#include "graph_report_dialog.h"

#include <platform/resources.h>
#include <platform/winuser.h>

#include <string>
#include <vector>

namespace corvane {

inline constexpr int kStatisticsList = kGraphReportList;  // the scrolling list template's
inline constexpr UINT_PTR kStatisticsTimer = 1;
inline constexpr UINT kStatisticsRefreshMs = 1000;

PlatformDialogTemplate StatisticsDialogTemplate();

// Every connection of graph, output pin to input pin, in the graph's filter
// order and each filter's pin order; the points are left at zero.
std::vector<ConnectionNode> GraphConnections(IFilterGraph* graph);

// The dialog's text: rates is sampled at nowMs with the graph's connections.
std::vector<std::u16string> StatisticsLines(IFilterGraph* graph, ConnectionRates& rates, DWORD nowMs);

void ShowStatistics(HINSTANCE instance, HWND owner, IFilterGraph* graph, ConnectionCounters counters);

} // namespace corvane
