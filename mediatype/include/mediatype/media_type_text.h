// The one-line text of a DirectShow media type, for people: the viewer's
// Filter Info dialog lists one line per media type and the monitor writes the
// same line into its log, e.g. "Video/RGB565 176x144 15fps" or
// "Audio/PCM 2ch 16bits 44kHz PCM".
//
// The line is "<major>/<subtype>" and, when the format block is understood
// (VIDEOINFOHEADER, VIDEOINFOHEADER2, WAVEFORMATEX) and large enough for its
// structure, one space and its details. Names come from a fixed table of
// known GUIDs, then the FOURCC family (the four characters of Data1), then
// the braced GUID cut after Data1 ("{E436EB8E-...}").
//
// Pure functions: no state, no locale (numbers are written as in the C
// locale), safe from any thread. They return a new string owned by the
// caller; the only failure is std::bad_alloc.
#pragma once

#include <platform/dshow_types.h>
#include <string>

namespace mediatype {

// "<GuidName(major)>/<GuidName(subtype)>[ <FormatDetails>]".
std::u16string DescribeMediaType(const AM_MEDIA_TYPE& mt);

// The display name of a major type or subtype GUID.
std::u16string GuidName(REFGUID guid);

// "176x144 15fps" or "2ch 16bits 44kHz PCM"; empty for other format types and
// for a format block that is missing or shorter than its structure.
std::u16string FormatDetails(const AM_MEDIA_TYPE& mt);

} // namespace mediatype
