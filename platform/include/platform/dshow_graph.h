// DirectShow graph-side interfaces: the filter graph manager (building,
// control, events, seeking, the video window it forwards to its renderer) and
// the filter mapper with its enumerator of registered filters, and the
// graph's table of statistics.
//
// Same rules as the filter-side interfaces: published methods in published
// order, single inheritance, HRESULT results unless declared otherwise; the
// automation interfaces (IMediaControl, IMediaEvent, IMediaPosition,
// IVideoWindow) derive from IDispatch and carry LONG and BSTR arguments.
// Include <platform/dshow.h> for the whole contract.
#pragma once

#include <platform/dshow_filter.h>
#include <platform/oleauto.h>

// Named only by IFilterGraph2::AddSourceFilterForMoniker; nothing here uses
// monikers, so they stay opaque.
struct IMoniker;
struct IBindCtx;

// Filters are handed out with a reference each, so the caller releases every entry that pcFetched
// counts, also after a short last batch.
struct IEnumFilters : IUnknown {
    STDMETHOD(Next)(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cFilters) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFilters** ppEnum) PURE;
};

// Base of the chain IGraphBuilder and IFilterGraph2. Its eight methods take table slots 3 to 10,
// after the three of IUnknown, so a method inserted here would shift both derived tables.
struct IFilterGraph : IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) PURE;
    STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) PURE;
    STDMETHOD(EnumFilters)(IEnumFilters** ppEnum) PURE;
    STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) PURE;
    // Joins exactly these two pins with no filter put between them, unlike IGraphBuilder::Connect,
    // which may add transforms. A null pmt leaves the media type to the pins.
    STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(Reconnect)(IPin* ppin) PURE;
    // Breaks only the side of the pin it is given, so taking a connection apart needs a call for
    // each of the two pins.
    STDMETHOD(Disconnect)(IPin* ppin) PURE;
    STDMETHOD(SetDefaultSyncSource)() PURE;
};

// Adds the building that searches for filters: Connect and Render may bring further filters into
// the graph, so a caller that needs a fixed chain uses ConnectDirect.
struct IGraphBuilder : IFilterGraph {
    STDMETHOD(Connect)(IPin* ppinOut, IPin* ppinIn) PURE;
    STDMETHOD(Render)(IPin* ppinOut) PURE;
    STDMETHOD(RenderFile)(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) PURE;
    STDMETHOD(AddSourceFilter)
    (LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) PURE;
    STDMETHOD(SetLogFile)(DWORD_PTR hFile) PURE;
    // Asks a build in progress to give up; it is called from another thread, because the building
    // thread is busy inside Connect, Render or RenderFile.
    STDMETHOD(Abort)() PURE;
    STDMETHOD(ShouldOperationContinue)() PURE;
};

// The three additions take slots 18 to 20: 3 from IUnknown, 8 from IFilterGraph and 7 from
// IGraphBuilder come first.
struct IFilterGraph2 : IGraphBuilder {
    STDMETHOD(AddSourceFilterForMoniker)
    (IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) PURE;
    STDMETHOD(ReconnectEx)(IPin* ppin, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(RenderEx)(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) PURE;
};

// IDispatch fills slots 0 to 6, so Run is slot 7. Run and Pause may return before the filters have
// finished changing state; GetState with a timeout waits for the change.
struct IMediaControl : IDispatch {
    STDMETHOD(Run)() PURE;
    STDMETHOD(Pause)() PURE;
    STDMETHOD(Stop)() PURE;
    STDMETHOD(GetState)(LONG msTimeout, OAFilterState* pfs) PURE;
    STDMETHOD(RenderFile)(BSTR strFilename) PURE;
    STDMETHOD(AddSourceFilter)(BSTR strFilename, IDispatch** ppUnk) PURE;
    STDMETHOD(get_FilterCollection)(IDispatch** ppUnk) PURE;
    STDMETHOD(get_RegFilterCollection)(IDispatch** ppUnk) PURE;
    // Differs from Stop in that the graph passes through the paused state first, so that a frame
    // sought to while stopped reaches the renderer.
    STDMETHOD(StopWhenReady)() PURE;
};

// What filters call to raise graph events (EC_*); S_FALSE when not accepted.
struct IMediaEventSink : IUnknown {
    STDMETHOD(Notify)(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) PURE;
};

struct IMediaEvent : IDispatch {
    // The handle stays the graph's property: callers wait on it but must not close it.
    STDMETHOD(GetEventHandle)(OAEVENT* hEvent) PURE;
    // Each event taken is followed by FreeEventParams with the same code and both parameters,
    // since some events carry a BSTR or an interface reference that would otherwise leak.
    STDMETHOD(GetEvent)(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) PURE;
    STDMETHOD(WaitForCompletion)(LONG msTimeout, LONG* pEvCode) PURE;
    STDMETHOD(CancelDefaultHandling)(LONG lEvCode) PURE;
    STDMETHOD(RestoreDefaultHandling)(LONG lEvCode) PURE;
    STDMETHOD(FreeEventParams)(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) PURE;
};

struct IMediaEventEx : IMediaEvent {
    // One message may stand for several queued events, so the receiver calls GetEvent with a zero
    // timeout until it fails. A null window ends the notifications, which is needed before the
    // window goes away.
    STDMETHOD(SetNotifyWindow)(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) PURE;
    STDMETHOD(SetNotifyFlags)(LONG lNoNotifyFlags) PURE;
    STDMETHOD(GetNotifyFlags)(LONG* lplNoNotifyFlags) PURE;
};

// Positions are in the current time format, not always in time. In the usual media time the unit
// is 100 ns, so 2.5 seconds is 25,000,000.
struct IMediaSeeking : IUnknown {
    STDMETHOD(GetCapabilities)(DWORD* pCapabilities) PURE;
    // The mask goes both ways: the caller passes the capabilities it wants and reads back those
    // present. S_FALSE means only some are, so a plain SUCCEEDED test is not enough.
    STDMETHOD(CheckCapabilities)(DWORD* pCapabilities) PURE;
    STDMETHOD(IsFormatSupported)(const GUID* pFormat) PURE;
    STDMETHOD(QueryPreferredFormat)(GUID* pFormat) PURE;
    STDMETHOD(GetTimeFormat)(GUID* pFormat) PURE;
    STDMETHOD(IsUsingTimeFormat)(const GUID* pFormat) PURE;
    STDMETHOD(SetTimeFormat)(const GUID* pFormat) PURE;
    STDMETHOD(GetDuration)(LONGLONG* pDuration) PURE;
    STDMETHOD(GetStopPosition)(LONGLONG* pStop) PURE;
    STDMETHOD(GetCurrentPosition)(LONGLONG* pCurrent) PURE;
    // A null format pointer stands for the current time format, on either side.
    STDMETHOD(ConvertTimeFormat)
    (LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source, const GUID* pSourceFormat) PURE;
    // The positions are not const because the flags can ask for the resulting times to be written
    // back through them. Each flag word says whether its position is absolute, relative or left
    // unchanged.
    STDMETHOD(SetPositions)
    (LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) PURE;
    STDMETHOD(GetPositions)(LONGLONG* pCurrent, LONGLONG* pStop) PURE;
    STDMETHOD(GetAvailable)(LONGLONG* pEarliest, LONGLONG* pLatest) PURE;
    STDMETHOD(SetRate)(double dRate) PURE;
    STDMETHOD(GetRate)(double* pdRate) PURE;
    STDMETHOD(GetPreroll)(LONGLONG* pllPreroll) PURE;
};

// The automation counterpart of IMediaSeeking: REFTIME is a double in seconds, so 2.5 here equals
// 25,000,000 in media time there.
struct IMediaPosition : IDispatch {
    STDMETHOD(get_Duration)(REFTIME* plength) PURE;
    STDMETHOD(put_CurrentPosition)(REFTIME llTime) PURE;
    STDMETHOD(get_CurrentPosition)(REFTIME* pllTime) PURE;
    STDMETHOD(get_StopTime)(REFTIME* pllTime) PURE;
    STDMETHOD(put_StopTime)(REFTIME llTime) PURE;
    STDMETHOD(get_PrerollTime)(REFTIME* pllTime) PURE;
    STDMETHOD(put_PrerollTime)(REFTIME llTime) PURE;
    STDMETHOD(put_Rate)(double dRate) PURE;
    STDMETHOD(get_Rate)(double* pdRate) PURE;
    STDMETHOD(CanSeekForward)(LONG* pCanSeekForward) PURE; // OATRUE / OAFALSE
    STDMETHOD(CanSeekBackward)(LONG* pCanSeekBackward) PURE;
};

// Note the published order: get_BorderColor and get_FullScreenMode come before
// their put_ partners.
struct IVideoWindow : IDispatch {
    STDMETHOD(put_Caption)(BSTR strCaption) PURE;
    STDMETHOD(get_Caption)(BSTR* strCaption) PURE;
    STDMETHOD(put_WindowStyle)(LONG WindowStyle) PURE;
    STDMETHOD(get_WindowStyle)(LONG* WindowStyle) PURE;
    STDMETHOD(put_WindowStyleEx)(LONG WindowStyleEx) PURE;
    STDMETHOD(get_WindowStyleEx)(LONG* WindowStyleEx) PURE;
    // The switches of this interface take OATRUE (-1) and OAFALSE (0), not TRUE (1).
    STDMETHOD(put_AutoShow)(LONG AutoShow) PURE;
    STDMETHOD(get_AutoShow)(LONG* AutoShow) PURE;
    STDMETHOD(put_WindowState)(LONG WindowState) PURE;
    STDMETHOD(get_WindowState)(LONG* WindowState) PURE;
    STDMETHOD(put_BackgroundPalette)(LONG BackgroundPalette) PURE;
    STDMETHOD(get_BackgroundPalette)(LONG* pBackgroundPalette) PURE;
    STDMETHOD(put_Visible)(LONG Visible) PURE;
    STDMETHOD(get_Visible)(LONG* pVisible) PURE;
    STDMETHOD(put_Left)(LONG Left) PURE;
    STDMETHOD(get_Left)(LONG* pLeft) PURE;
    STDMETHOD(put_Width)(LONG Width) PURE;
    STDMETHOD(get_Width)(LONG* pWidth) PURE;
    STDMETHOD(put_Top)(LONG Top) PURE;
    STDMETHOD(get_Top)(LONG* pTop) PURE;
    STDMETHOD(put_Height)(LONG Height) PURE;
    STDMETHOD(get_Height)(LONG* pHeight) PURE;
    // An owner is cleared before its window is destroyed or the graph released, as the video
    // window would otherwise keep sending messages to it.
    STDMETHOD(put_Owner)(OAHWND Owner) PURE;
    STDMETHOD(get_Owner)(OAHWND* Owner) PURE;
    STDMETHOD(put_MessageDrain)(OAHWND Drain) PURE;
    STDMETHOD(get_MessageDrain)(OAHWND* Drain) PURE;
    STDMETHOD(get_BorderColor)(LONG* Color) PURE;
    STDMETHOD(put_BorderColor)(LONG Color) PURE;
    STDMETHOD(get_FullScreenMode)(LONG* FullScreenMode) PURE;
    STDMETHOD(put_FullScreenMode)(LONG FullScreenMode) PURE;
    STDMETHOD(SetWindowForeground)(LONG Focus) PURE;
    // The owner forwards messages that only top-level windows get, such as palette and display
    // changes, which a child video window would miss.
    STDMETHOD(NotifyOwnerMessage)(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) PURE;
    STDMETHOD(SetWindowPosition)(LONG Left, LONG Top, LONG Width, LONG Height) PURE;
    STDMETHOD(GetWindowPosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(GetMinIdealImageSize)(LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(GetMaxIdealImageSize)(LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(GetRestorePosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(HideCursor)(LONG HideCursor) PURE;
    STDMETHOD(IsCursorHidden)(LONG* CursorHidden) PURE;
};

// Each REGFILTER handed out by Next is one task-memory block holding its name.
struct IEnumRegFilters : IUnknown {
    STDMETHOD(Next)(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cFilters) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumRegFilters** ppEnum) PURE;
};

// Class identifiers are passed by value (16 bytes), as published.
struct IFilterMapper : IUnknown {
    STDMETHOD(RegisterFilter)(CLSID clsid, LPCWSTR Name, DWORD dwMerit) PURE;
    STDMETHOD(RegisterFilterInstance)(CLSID clsid, LPCWSTR Name, CLSID* MRId) PURE;
    STDMETHOD(RegisterPin)
    (CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany, CLSID ConnectsToFilter,
     LPCWSTR ConnectsToPin) PURE;
    STDMETHOD(RegisterPinType)(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType) PURE;
    STDMETHOD(UnregisterFilter)(CLSID Filter) PURE;
    STDMETHOD(UnregisterFilterInstance)(CLSID MRId) PURE;
    STDMETHOD(UnregisterPin)(CLSID Filter, LPCWSTR Name) PURE;
    // A CLSID_NULL major type or subtype matches any type. The caller releases the enumerator and
    // frees each record it yields.
    STDMETHOD(EnumMatchingFilters)
    (IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded, CLSID clsInMaj, CLSID clsInSub, BOOL bRender,
     BOOL bOututNeeded, CLSID clsOutMaj, CLSID clsOutSub) PURE;
};

// The graph manager's table of named statistics: filters (and the graph
// itself) add values to a statistic found or made by name, tools read each
// statistic's count, last value, average, standard deviation (0 below two
// values), minimum and maximum. Method order as recalled (the reference pages
// list methods alphabetically). A filter holds no reference on it, as with
// every interface of its graph. GetValueByIndex's name is the caller's to free
// (SysFreeString).
struct IAMStats : IDispatch {
    STDMETHOD(Reset)() PURE;
    STDMETHOD(get_Count)(LONG* plCount) PURE;
    STDMETHOD(GetValueByIndex)
    (LONG lIndex, BSTR* szName, LONG* lCount, double* dLast, double* dAverage, double* dStdDev, double* dMin,
     double* dMax) PURE;
    STDMETHOD(GetValueByName)
    (BSTR szName, LONG* lIndex, LONG* lCount, double* dLast, double* dAverage, double* dStdDev, double* dMin,
     double* dMax) PURE;
    // lCreate non-zero makes the statistic when it is missing.
    STDMETHOD(GetIndex)(BSTR szName, LONG lCreate, LONG* plIndex) PURE;
    STDMETHOD(AddValue)(LONG lIndex, double dValue) PURE;
};
