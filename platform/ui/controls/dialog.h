// Dialogs: windows made from templates in dialog units, the dialog manager's
// default procedure and keyboard handling, and the modal loop.
//
// DialogBoxIndirectParamW parses the template, makes the dialog window (class
// "#32770" unless the template names one) and its controls in pixels through
// the dialog font's base units, sends WM_INITDIALOG, disables the owner, shows
// the dialog and runs a nested loop until EndDialog. The dialog procedure is
// kept at DWL_DLGPROC in the window's extra bytes; DefDlgProcW calls it first
// and does the default handling when it returns FALSE.
#pragma once

#include "ui/window/window.h"

namespace platform::ui {

struct DialogData : ControlData {
    HFONT font = nullptr;
    int baseX = 4;  // average character width of the dialog font
    int baseY = 8;  // character height of the dialog font
    INT_PTR result = 0;
    bool ended = false;
};

// The dialog font's base units (the published rule of MapDialogRect).
void BaseUnits(HFONT font, int* x, int* y);

// The font of the dialog that holds a control (or the shell's), for drawing.
HFONT ControlFont(HWND hwnd);

}  // namespace platform::ui
