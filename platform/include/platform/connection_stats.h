// Extension: the counters that the platform's memory allocator keeps for the
// connection it serves. A connection's allocator is the one its input pin
// reports through IMemInputPin::GetAllocator once connected; every connection
// whose samples come from the platform's allocator is counted, whoever made
// the filters. Reading the counters changes nothing that a published call
// does. Counts grow from the allocator's creation and are never reset (a
// decommit and commit keep them); a reader takes differences between two
// reads for rates. Each field is exact on its own; the fields of one read are
// not taken at one instant while samples flow.
#pragma once

#include <platform/dshow.h>

struct PLATFORM_ALLOCATOR_STATS {
    DWORD cbSize;                // sizeof(PLATFORM_ALLOCATOR_STATS), set by the caller
    LONGLONG samples;            // samples handed out by GetBuffer and returned with data in them
                                 // (actual length > 0; it is the buffer's size until the holder
                                 // sets it, so a sample released unfilled counts in full)
    LONGLONG bytes;              // the actual data lengths of those samples
    LONG buffersInUse;           // samples out now (handed out and not yet returned)
    LONG buffersTotal;           // the pool's size while committed (cBuffers), else 0
    LONGLONG bufferWaits;        // GetBuffer calls that had to wait for a free sample
    REFERENCE_TIME lastStart;    // the start time of the last sample returned with a time
    BOOL lastStartValid;         // FALSE until a sample with a time has come back
};

// S_OK with the counters of allocator; E_POINTER for a null argument,
// E_INVALIDARG when cbSize is not the record's size, E_NOINTERFACE when the
// allocator is not the platform's own (its connection is not counted).
PLATFORM_API HRESULT PlatformGetAllocatorStats(IMemAllocator* allocator, PLATFORM_ALLOCATOR_STATS* stats);
