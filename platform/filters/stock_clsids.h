// Class identifiers of the stock filters that are not published platform
// classes. The splitter's, CLSID_StockSplitter, lives with the extension map
// that names it (dshow/extension_map.h, included here); the renderers and the
// camera use the published CLSID_VideoRenderer, CLSID_AudioRender and
// CLSID_VideoCapture.
#pragma once

#include "dshow/extension_map.h"

#include <platform/types.h>

// "Video Decoder" {0C693992-9A13-473D-8C2E-BB21E7FC763A}
DEFINE_GUID(CLSID_StockVideoDecoder, 0x0C693992, 0x9A13, 0x473D, 0x8C, 0x2E, 0xBB, 0x21, 0xE7, 0xFC, 0x76,
            0x3A);
// "Audio Decoder" {E27E5F4E-78F1-4177-BF76-C328095E2AAE}
DEFINE_GUID(CLSID_StockAudioDecoder, 0xE27E5F4E, 0x78F1, 0x4177, 0xBF, 0x76, 0xC3, 0x28, 0x09, 0x5E, 0x2A,
            0xAE);
