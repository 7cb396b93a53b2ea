// The viewer's resources, as data tables in the device's shapes: strings 1
// and 3 to 5, menus 102 and 130, the shell menu bars 102 and 110 (16-bit word
// records), the class icon 101, the graph report dialog 133, the Statistics
// dialog 134 and the Attach dialog 135. RegisterResources hands them to the
// platform under the program's module instance before any window exists.
#pragma once

#include <platform/resources.h>

namespace corvane {

enum ResourceId : UINT {
    kStringTitle = 1,
    kStringGraph = 3,
    kStringRenderFile = 4,
    kStringShowGraph = 5,
    kIconMain = 101,
    kMenuMain = 102,
    kMenuBarMain = 102,
    kMenuBarVideo = 110,
    kMenuVideo = 130,
    kDialogGraphReport = 133,
    kDialogStatistics = 134,
    kDialogAttach = 135,
};

// Command numbers of the menus and menu bars.
enum Command : UINT {
    kCmdInsertFilter = 32772,
    kCmdConnectPin = 32773,
    kCmdRenderPin = 32774,
    kCmdRenderFile = 32775,
    kCmdRun = 32776,
    kCmdPause = 32777,
    kCmdStop = 32778,
    kCmdNew = 32779,
    kCmdAddSourceFilter = 32780,
    kCmdConnectDirect = 32784,
    kCmdShowVideo = 32787,  // main menu "Show Video"; the video window's "Show Graph" button
    kCmdOpenGraph = 32790,  // the "Graph File" popup, greyed unless the graph is stopped
    kCmdSaveGraph = 32791,
    kCmdSavePicture = 32792,
    kCmdExportGraphviz = 32793,
    kCmdShowRates = 32794,   // checked: each connection line shows its rate while the graph runs
    kCmdStatistics = 32795,  // the Statistics dialog
    kCmdAttach = 32796,      // the Attach dialog: show another program's graph
    kCmdExit = 40000,
    kCmdMenuBarPopup = 40001,
};

// FALSE when the platform refused a table.
BOOL RegisterResources(HINSTANCE instance);

} // namespace corvane
