// Class identifiers of the RenderFile test's renderers (test_renderers.cpp).
// They start with zeros so that among filters of the same merit the mapper
// lists them first (it orders those by class identifier text), should the
// hive also hold the stock renderers.
#pragma once

#include <platform/types.h>

// {00A17C51-6E2B-4D8F-9C3A-5B7E1D204F61}
DEFINE_GUID(CLSID_TestVideoRenderer, 0x00A17C51, 0x6E2B, 0x4D8F, 0x9C, 0x3A, 0x5B, 0x7E, 0x1D, 0x20, 0x4F,
            0x61);
// {00A17C52-6E2B-4D8F-9C3A-5B7E1D204F61}
DEFINE_GUID(CLSID_TestAudioRenderer, 0x00A17C52, 0x6E2B, 0x4D8F, 0x9C, 0x3A, 0x5B, 0x7E, 0x1D, 0x20, 0x4F,
            0x61);
