// Extensions of the DirectShow run time beyond the published API, for tests.
//
// Kept beside the objects they observe until they move into the public
// contract headers; include as "dshow/dshow_extensions.h".
#pragma once

#include <platform/types.h>

// The number of sample buffers that memory allocators of this process hold
// right now (pooled or handed out). A decommitted allocator frees each buffer
// as it comes back, so the count falls to its start once every sample is
// released.
PLATFORM_API long PlatformSampleBufferCount();
