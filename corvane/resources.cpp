/*
 * Describes the menus, menu bars and icon as constant tables and registers them with the platform,
 * together with the dialog templates fetched from the three dialog sources. The bar tables name
 * their menu and their labels by number, so the strings, menus and bars registered here have to
 * agree on the ids in resources.h.
 */
#include "resources.h"

#include "attach_dialog.h"
#include "graph_report_dialog.h"
#include "statistics_dialog.h"

#include <array>
#include <iterator>
#include <vector>

namespace corvane {

namespace {

constexpr UINT kPopup = MF_POPUP;
constexpr UINT kEnd = MF_END;

// Nesting goes by position: a kPopup row opens a level and a kEnd row closes the innermost open
// one, so a new popup needs its own kEnd. The last row closes Graph, opened by the first.
const PLATFORM_MENU_ENTRY kMainMenu[] = {
    {kPopup, 0, u"Graph"},
    {MF_STRING, kCmdNew, u"New"},
    {MF_STRING, kCmdAttach, u"Attach..."},
    {MF_STRING, kCmdInsertFilter, u"Insert Filter"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, kCmdRenderFile, u"Render File"},
    {kPopup, 0, u"Build"},
    {MF_STRING, kCmdConnectPin, u"Connect Pin"},
    {MF_STRING, kCmdConnectDirect, u"Connect Direct"},
    {MF_STRING, kCmdRenderPin, u"Render Pin"},
    {MF_STRING, kCmdAddSourceFilter, u"Add Source Filter"},
    {kEnd, 0, nullptr},
    {kPopup, 0, u"State"},
    {MF_STRING, kCmdRun, u"Run"},
    {MF_STRING, kCmdPause, u"Pause"},
    {MF_STRING, kCmdStop, u"Stop"},
    {kEnd, 0, nullptr},
    {MF_STRING, kCmdShowVideo, u"Show Video"},
    {MF_STRING | MF_CHECKED, kCmdShowRates, u"Show Rates"},
    {MF_STRING, kCmdStatistics, u"Statistics..."},
    {kPopup, 0, u"Graph File"},
    {MF_STRING, kCmdOpenGraph, u"Open Graph..."},
    {MF_STRING, kCmdSaveGraph, u"Save Graph..."},
    {MF_STRING, kCmdSavePicture, u"Save Picture..."},
    {MF_STRING, kCmdExportGraphviz, u"Export Graphviz..."},
    {kEnd, 0, nullptr},
    {MF_STRING, kCmdExit, u"Exit"},
    {kEnd, 0, nullptr},
};

// Here State is the outermost level, so submenu 0 is the Run, Pause and Stop list, while submenu 0
// of kMainMenu is the whole Graph menu.
const PLATFORM_MENU_ENTRY kVideoMenu[] = {
    {kPopup, 0, u"State"},
    {MF_STRING, kCmdRun, u"Run"},
    {MF_STRING, kCmdPause, u"Pause"},
    {MF_STRING, kCmdStop, u"Stop"},
    {kEnd, 0, nullptr},
};

constexpr WORD kNoImage = 0xFFFE;
constexpr WORD kNoSubmenu = 0xFFFF;
constexpr WORD kButton = TBSTYLE_AUTOSIZE;
constexpr WORD kDropDown = TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE;

// Menu number, button count, then per button: image, command, state, style,
// label string, 0, submenu index.
const WORD kMainMenuBar[] = {
    kMenuMain, 2,
    kNoImage, kCmdRenderFile, TBSTATE_ENABLED, kButton, kStringRenderFile, 0, kNoSubmenu,
    kNoImage, kCmdMenuBarPopup, TBSTATE_ENABLED, kDropDown, kStringGraph, 0, 0,
};

// Two header words and two rows of seven make 16 words; the button count in the second word has to
// change when a row is added or removed.
const WORD kVideoMenuBar[] = {
    kMenuVideo, 2,
    kNoImage, kCmdShowVideo, TBSTATE_ENABLED, kButton, kStringShowGraph, 0, kNoSubmenu,
    kNoImage, kCmdMenuBarPopup, TBSTATE_ENABLED, kDropDown, kStringGraph, 0, 0,
};

// A small brown filter box with a red pin on each side, on a transparent ground.
std::vector<DWORD> IconImage()
{
    constexpr DWORD kSize = 16;
    // A set top byte marks a clear pixel and the drawn colours leave it zero, so the outline's
    // plain 0 is solid black.
    constexpr DWORD kClear = 0xFF000000;
    // Width and height come first, then the pixels row by row: 2 + 256 = 258 words, all clear
    // until drawn on.
    std::vector<DWORD> data(2 + kSize * kSize, kClear);
    data[0] = kSize;
    data[1] = kSize;
    DWORD* pixels = data.data() + 2;
    for (DWORD y = 3; y < 13; ++y)
        for (DWORD x = 3; x < 13; ++x) pixels[y * kSize + x] = (y == 3 || y == 12 || x == 3 || x == 12) ? 0 : 0x805000;
    // The pins touch the box, whose columns run from 3 to 12. The right pin's first pixel, column
    // 13 of row 6, is at 6 * 16 + 13 = 109.
    for (DWORD y = 6; y < 10; ++y)
        for (DWORD x : {1u, 2u, 13u, 14u}) pixels[y * kSize + x] = 0xFF0000;
    return data;
}

} // namespace

BOOL RegisterResources(HINSTANCE instance)
{
    // Stops the build if the platform's icon header is no longer the two words IconImage writes
    // before the pixels.
    static_assert(sizeof(PLATFORM_ICON_IMAGE) == 2 * sizeof(DWORD));
    std::vector<DWORD> icon = IconImage();
    const PlatformDialogTemplate report = GraphReportDialogTemplate();
    const PlatformDialogTemplate statistics = StatisticsDialogTemplate();
    const PlatformDialogTemplate attach = AttachDialogTemplate();
    // The chain stops at the first refusal, leaving later tables unregistered and earlier ones in
    // place. Menus are measured in entries, the other tables in bytes. kMenuMain and kMenuBarMain
    // are both 102; the bar is registered as RT_RCDATA, apart from the menu.
    return PlatformRegisterString(instance, kStringTitle, u"corvane") &&
           PlatformRegisterString(instance, kStringGraph, u"Graph") &&
           PlatformRegisterString(instance, kStringRenderFile, u"Render File") &&
           PlatformRegisterString(instance, kStringShowGraph, u"Show Graph") &&
           PlatformRegisterMenu(instance, kMenuMain, kMainMenu, std::size(kMainMenu)) &&
           PlatformRegisterMenu(instance, kMenuVideo, kVideoMenu, std::size(kVideoMenu)) &&
           PlatformRegisterResource(instance, RT_RCDATA, kMenuBarMain, kMainMenuBar, sizeof kMainMenuBar) &&
           PlatformRegisterResource(instance, RT_RCDATA, kMenuBarVideo, kVideoMenuBar, sizeof kVideoMenuBar) &&
           PlatformRegisterResource(instance, RT_ICON, kIconMain, icon.data(), icon.size() * sizeof(DWORD)) &&
           PlatformRegisterResource(instance, RT_DIALOG, kDialogGraphReport, report.Data(), report.Size()) &&
           PlatformRegisterResource(instance, RT_DIALOG, kDialogStatistics, statistics.Data(), statistics.Size()) &&
           PlatformRegisterResource(instance, RT_DIALOG, kDialogAttach, attach.Data(), attach.Size());
}

} // namespace corvane
