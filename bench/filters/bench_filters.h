// The two bench-only filters of benchfilters.so, for graph_runner:
//
//   "Bench Source"     one output pin ("Output", MEDIATYPE_Stream) that sends
//                      a fixed number of untimed samples of one size, then end
//                      of stream. Each pool buffer is filled once, the first
//                      time the source sees it, so the run costs the transport
//                      and not the filling.
//   "Bench Null Sink"  one input pin ("Input", any type) that counts samples
//                      and bytes and drops them; a renderer, so the graph waits
//                      for its end of stream.
//
// The source reads its settings when it is created, from the DWORD values
// "Samples", "Size" and "Fill" (the byte value) of
// HKEY_CURRENT_USER\Software\Corvane\Bench Source; missing values keep the
// defaults (1000 samples of 4096 bytes of 0). At end of stream the sink
// raises kBenchCountEvent (param1 samples, param2 bytes) and then EC_COMPLETE,
// so the application learns what arrived through IMediaEvent alone.
#pragma once

#include <platform/dshow.h>

namespace benchfilters {

// {5B1E2A40-7C3D-4F61-9E2B-3A8D6C0F1B21}
DEFINE_GUID(CLSID_BenchSource, 0x5B1E2A40, 0x7C3D, 0x4F61, 0x9E, 0x2B, 0x3A, 0x8D, 0x6C, 0x0F, 0x1B, 0x21);
// {5B1E2A41-7C3D-4F61-9E2B-3A8D6C0F1B21}
DEFINE_GUID(CLSID_BenchNullSink, 0x5B1E2A41, 0x7C3D, 0x4F61, 0x9E, 0x2B, 0x3A, 0x8D, 0x6C, 0x0F, 0x1B, 0x21);

inline constexpr LONG kBenchCountEvent = EC_USER + 0x42;
inline constexpr const WCHAR* kSourceSettingsKey = u"Software\\Corvane\\Bench Source";

}  // namespace benchfilters
