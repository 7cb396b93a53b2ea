// The test filters of the graph manager's tests: a COM server library
// (graph_testfilters.so, built on the framework) registered into each test's
// own registry hive, so that the graph finds them through COM and the filter
// mapper exactly as it finds real filters.
//
//   Source       one output per line of the file it loads (IFileSourceFilter);
//                a line lists the types the pin offers, e.g. "A1 A2"; without
//                a file one pin offering A1. Its output pins seek (IMediaSeeking,
//                duration kSourceDuration). A file whose first line is "bad"
//                fails Load with VFW_E_INVALID_FILE_FORMAT.
//   Converter    input accepts major A, output offers B1 (merit normal)
//   Dead End     input accepts major A, output offers C1 (merit preferred, so
//                intelligent connect tries it first and must take it out again)
//   Renderer     input accepts major B, a renderer (IAMFilterMiscFlags); its
//                input's end of stream sends EC_COMPLETE with itself as param2
//   Pass Through input and output on one type: the output offers what the
//                input's peer offers and either side reconnects the other
//                through IFilterGraph2::ReconnectEx (merit do-not-use)
//
// Media types: major A, B, C or Z with subtype 1 or 2, no format block.
// Every filter answers IGraphTestFilter, through which a test changes its
// behaviour and reads the order of its state changes.
#pragma once

#include <platform/dshow.h>

DEFINE_GUID(MEDIATYPE_GraphA, 0x9A7E0001, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A, 0x01);
DEFINE_GUID(MEDIATYPE_GraphB, 0x9A7E0002, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A, 0x01);
DEFINE_GUID(MEDIATYPE_GraphC, 0x9A7E0003, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A, 0x01);
DEFINE_GUID(MEDIATYPE_GraphZ, 0x9A7E0004, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A, 0x01);
DEFINE_GUID(MEDIASUBTYPE_Graph1, 0x9A7E0101, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A, 0x01);
DEFINE_GUID(MEDIASUBTYPE_Graph2, 0x9A7E0102, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A, 0x01);
DEFINE_GUID(FORMAT_GraphTest, 0x9A7E0201, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A, 0x01);

DEFINE_GUID(CLSID_GraphTestSource, 0x9A7E1001, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A,
            0x01);
DEFINE_GUID(CLSID_GraphTestConverter, 0x9A7E1002, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A,
            0x01);
DEFINE_GUID(CLSID_GraphTestDeadEnd, 0x9A7E1003, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A,
            0x01);
DEFINE_GUID(CLSID_GraphTestRenderer, 0x9A7E1004, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A,
            0x01);
DEFINE_GUID(CLSID_GraphTestPassThrough, 0x9A7E1005, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A,
            0x01);

DEFINE_GUID(IID_IGraphTestFilter, 0x9A7E2001, 0x51C3, 0x4E6A, 0x8D, 0x10, 0x2B, 0x44, 0x61, 0x0C, 0x7A, 0x01);

// 10 seconds in 100-ns units.
inline constexpr LONGLONG kSourceDuration = 100000000;

// What a test filter does instead of its plain behaviour.
struct GraphTestBehaviour {
    HRESULT pause = S_OK;         // a failure: Pause answers it and changes nothing
    HRESULT run = S_OK;           // a failure: Run answers it and changes nothing
    BOOL cue = FALSE;             // Pause answers S_FALSE; GetState answers VFW_S_STATE_INTERMEDIATE
                                  // while paused, waiting up to its time-out, until Cue
    BOOL cantCue = FALSE;         // GetState answers VFW_S_CANT_CUE while paused
    BOOL clock = FALSE;           // exposes IReferenceClock (a platform system clock inside)
    BOOL videoWindow = FALSE;     // exposes IVideoWindow
    BOOL askGraph = FALSE;        // GetState enumerates the graph and asks every other filter's
                                  // GetState(0), as a monitoring filter does
    GUID acceptMajor = GUID_NULL; // input pins: accept this major type instead
    GUID acceptSub = GUID_NULL;   // ... and only this subtype, when set
};

struct IGraphTestFilter : IUnknown {
    STDMETHOD(Configure)(const GraphTestBehaviour* behaviour) PURE;
    // Ends the cueing that behaviour.cue started.
    STDMETHOD(Cue)() PURE;
    // The library-wide sequence number of this filter's last call to change
    // to state (Stop, Pause, Run), 0 when it had none.
    STDMETHOD_(LONG, Stamp)(FILTER_STATE state) PURE;
    // The start time of the last Run.
    STDMETHOD_(REFERENCE_TIME, LastStart)() PURE;
};
