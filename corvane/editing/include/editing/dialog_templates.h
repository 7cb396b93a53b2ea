// The templates of the editing dialogs, in dialog units: 129 "Select" and 131
// "Filter Info" (shared by the pin dialog). The program registers them once at
// start-up under its module instance, where DialogBase::RunModal finds them:
//
//   RegisterEditingDialogs(instance);
#pragma once

#include <platform/resources.h>

namespace corvane {

constexpr UINT kFilterInfoDialogResource = 131;

PlatformDialogTemplate SelectDialogTemplate();
PlatformDialogTemplate FilterInfoDialogTemplate();

// Registers both templates; FALSE when the platform refuses one.
BOOL RegisterEditingDialogs(HINSTANCE instance);

} // namespace corvane
