// The DirectShow contract of the platform: every published DirectShow type,
// constant, GUID and interface that the tool set, its filters and the
// platform's run time share. Include this one header.
//
//   dshow_types.h   records, format blocks, enumerations and numeric constants
//   dshow_guids.h   interface, class, media type, format and time-format GUIDs
//   dshow_filter.h  filter, pin, transport, clock and file interfaces
//   dshow_graph.h   graph manager, control, events, seeking, video window, mapper
//
// The helper library of the desktop SDK (FreeMediaType, CMediaType, ...) is not
// part of the platform; code that owns media type records brings its own.
#pragma once

#include <platform/com.h>
#include <platform/dshow_filter.h>
#include <platform/dshow_graph.h>
#include <platform/dshow_guids.h>
#include <platform/dshow_types.h>
#include <platform/oleauto.h>
