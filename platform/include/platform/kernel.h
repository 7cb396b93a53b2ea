// The Windows CE kernel services of the platform.
//
// Include this header for all of them: handles and the last error
// (handles.h), threads and synchronisation (sync.h), files (files.h), text
// (text.h), the device manager's search (devmgr.h) and library loading
// (modules.h). Functions keep their published names, parameters and results;
// those that fail return FALSE, NULL, INVALID_HANDLE_VALUE or a documented
// sentinel and leave the reason in the calling thread's last error
// (GetLastError).
#pragma once

#include "platform/devmgr.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/modules.h"
#include "platform/sync.h"
#include "platform/text.h"
