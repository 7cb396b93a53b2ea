// Interface tables as a client written from the published API alone sees
// them: the object's first word points at a table of functions that take the
// object first, one per method in the published order. The tables below are
// written from that order; calling entry N of a recording object must run
// published method N with its arguments intact.
#include <gtest/gtest.h>
#include <platform/dshow.h>
#include <functional>
#include <string>
#include <type_traits>

namespace {

// Every interface is one table pointer: no data, no virtual destructor.
template <class Interface>
constexpr bool IsPlainTable = sizeof(Interface) == sizeof(void*) && std::is_abstract_v<Interface> &&
                              !std::has_virtual_destructor_v<Interface>;
// The fold joins the checks with &&, so one interface with a data member, a second base table or a
// virtual destructor makes the whole value false. A virtual destructor would take up table entries
// of its own and shift the methods declared after it.
template <class... Interfaces> constexpr bool AllPlainTables = (IsPlainTable<Interfaces> && ...);
// This is checked while compiling, so a changed interface stops the build before a test runs. For
// interfaces without a Table below, the shape is all this file checks; their method order is not
// compared.
static_assert(
    AllPlainTables<IMediaFilter, IBaseFilter, IPin, IEnumPins, IEnumMediaTypes, IEnumFilters, IEnumRegFilters,
                   IMemInputPin, IMemAllocator, IMediaSample, IMediaSample2, IFilterGraph, IGraphBuilder,
                   IFilterGraph2, IMediaControl, IMediaEventSink, IMediaEvent, IMediaEventEx, IMediaSeeking,
                   IMediaPosition, IVideoWindow, IReferenceClock, IQualityControl, IFileSourceFilter,
                   IFileSinkFilter, IFilterMapper, IAMovieSetup, IAMFilterMiscFlags, ISeekingPassThru,
                   IQualProp, IAMStats, IAMDroppedFrames>);

// The last method a recorder ran, with the arguments that tell whether they
// arrived in their places.
struct Recording {
    // Each recorded call overwrites the text, so a test has to compare it before it makes the next
    // call.
    std::string last;
};

// Expands to a whole method body, braces included, for methods that return HRESULT. The text is
// evaluated inside the method, so it can use the parameters and `this`. Methods returning ULONG or
// LONG write their bodies out because they need another return value.
#define RECORD(text)                                                                                         \
    {                                                                                                        \
        rec.last = (text);                                                                                   \
        return S_OK;                                                                                         \
    }

// Left undefined on purpose of the specializations: using an entry of an interface that has no
// Table of its own does not compile.
template <class Interface> struct Table;

// The type is deduced from the pointer, so callers must pass an Interface*, not a pointer to the
// recorder class; a PinRecorder* would select Table<PinRecorder>, which has no definition.
template <class Interface> const Table<Interface>& TableOf(Interface* object)
{
    // The first dereference reads the table pointer stored at the start of the object, the second
    // yields the table it points to. Nothing is copied. Calling the entries as plain functions
    // relies on the platform passing a method's object the way it passes a function's first
    // parameter.
    return **reinterpret_cast<const Table<Interface>* const*>(object);
}

// ---- IPin ------------------------------------------------------------------

template <> struct Table<IPin> {
    // Position alone decides which method an entry reaches; the member names only label it.
    // Connect, for example, is entry 3 counting from 0, so with 8-byte pointers it is read at
    // offset 24. Moving, adding or removing a line here shifts every entry after it.
    HRESULT (*QueryInterface)(IPin*, REFIID, void**);
    ULONG (*AddRef)(IPin*);
    ULONG (*Release)(IPin*);
    HRESULT (*Connect)(IPin*, IPin*, const AM_MEDIA_TYPE*);
    HRESULT (*ReceiveConnection)(IPin*, IPin*, const AM_MEDIA_TYPE*);
    HRESULT (*Disconnect)(IPin*);
    HRESULT (*ConnectedTo)(IPin*, IPin**);
    HRESULT (*ConnectionMediaType)(IPin*, AM_MEDIA_TYPE*);
    HRESULT (*QueryPinInfo)(IPin*, PIN_INFO*);
    // Several entries around here take the object and one pointer, so a swap between them would
    // still run without a visible failure. The recorded name is what tells them apart.
    HRESULT (*QueryDirection)(IPin*, PIN_DIRECTION*);
    HRESULT (*QueryId)(IPin*, LPWSTR*);
    HRESULT (*QueryAccept)(IPin*, const AM_MEDIA_TYPE*);
    HRESULT (*EnumMediaTypes)(IPin*, IEnumMediaTypes**);
    HRESULT (*QueryInternalConnections)(IPin*, IPin**, ULONG*);
    HRESULT (*EndOfStream)(IPin*);
    HRESULT (*BeginFlush)(IPin*);
    HRESULT (*EndFlush)(IPin*);
    HRESULT (*NewSegment)(IPin*, REFERENCE_TIME, REFERENCE_TIME, double);
};

// The methods do no pin work: they ignore or merely note their arguments and write nothing through
// output pointers, which is why the test may pass null for most of them.
class PinRecorder final : public IPin {
public:
    Recording rec;

    // RECORD supplies the body, so the next method's declaration starts right behind it on the
    // same line.
    STDMETHODIMP QueryInterface(REFIID riid, void**) override RECORD("QueryInterface") STDMETHODIMP_(ULONG)
        AddRef() override
    {
        rec.last = "AddRef";
        // A fixed value, not a count. It differs from the 1 that Release returns, so the test can
        // tell the two entries apart by result as well as by name.
        return 2;
    }
    // Deletes nothing: the recorder is a local variable of the test and lives until that test
    // returns.
    STDMETHODIMP_(ULONG) Release() override
    {
        rec.last = "Release";
        return 1;
    }
    // Comparing the pin with `this` shows that the argument after the object arrived in its place;
    // a null from the media type's position would record "Connect(?)". QueryInternalConnections
    // further down reads through its count pointer, so that one must not be null.
    STDMETHODIMP Connect(IPin* pin, const AM_MEDIA_TYPE*) override
        RECORD(std::string("Connect") + (pin == this ? "(self)" : "(?)")) STDMETHODIMP
        ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override RECORD("ReceiveConnection") STDMETHODIMP
        Disconnect() override RECORD("Disconnect") STDMETHODIMP ConnectedTo(IPin**) override
        RECORD("ConnectedTo") STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override
        RECORD("ConnectionMediaType") STDMETHODIMP QueryPinInfo(PIN_INFO*) override
        RECORD("QueryPinInfo") STDMETHODIMP QueryDirection(PIN_DIRECTION*) override
        RECORD("QueryDirection") STDMETHODIMP QueryId(LPWSTR*) override RECORD("QueryId") STDMETHODIMP
        QueryAccept(const AM_MEDIA_TYPE*) override RECORD("QueryAccept") STDMETHODIMP
        EnumMediaTypes(IEnumMediaTypes**) override RECORD("EnumMediaTypes") STDMETHODIMP
        QueryInternalConnections(IPin**, ULONG* count) override
        RECORD("QueryInternalConnections(" + std::to_string(*count) + ")") STDMETHODIMP EndOfStream() override
        RECORD("EndOfStream") STDMETHODIMP BeginFlush() override RECORD("BeginFlush") STDMETHODIMP
        EndFlush() override RECORD("EndFlush") STDMETHODIMP
        NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override
        RECORD("NewSegment(" + std::to_string(start) + "," + std::to_string(stop) + "," +
               std::to_string(rate) + ")")
};

TEST(InterfaceTable, IPinSlotsAreInPublishedOrder)
{
    PinRecorder recorder;
    IPin* pin = &recorder;
    const Table<IPin>& t = TableOf(pin);
    // A reference, not a copy, so it shows the text of the latest call each time it is compared.
    const std::string& last = recorder.rec.last;
    ULONG count = 7;

// Calls the entry, then expects the recorded text to be exactly the method's name, so it suits
// only methods that record no arguments. __VA_OPT__ drops the comma when there are none:
// SLOT(Disconnect) becomes t.Disconnect(pin). It expands to two statements and must not be the
// unbraced body of an if or a loop.
#define SLOT(method, ...)                                                                                    \
    t.method(pin __VA_OPT__(, ) __VA_ARGS__);                                                                \
    EXPECT_EQ(last, #method)

    SLOT(QueryInterface, IID_IPin, nullptr);
    // Called directly because SLOT would discard the return value. The call has to come before the
    // comparison of the text it records.
    EXPECT_EQ(t.AddRef(pin), 2u);
    EXPECT_EQ(last, "AddRef");
    EXPECT_EQ(t.Release(pin), 1u);
    EXPECT_EQ(last, "Release");
    t.Connect(pin, pin, nullptr);
    EXPECT_EQ(last, "Connect(self)");
    SLOT(ReceiveConnection, nullptr, nullptr);
    SLOT(Disconnect);
    SLOT(ConnectedTo, nullptr);
    SLOT(ConnectionMediaType, nullptr);
    SLOT(QueryPinInfo, nullptr);
    SLOT(QueryDirection, nullptr);
    SLOT(QueryId, nullptr);
    SLOT(QueryAccept, nullptr);
    SLOT(EnumMediaTypes, nullptr);
    // The recorder prints the value behind the last pointer, so the 7 proves that the count
    // arrived and was not mixed up with the null before it.
    t.QueryInternalConnections(pin, nullptr, &count);
    EXPECT_EQ(last, "QueryInternalConnections(7)");
    SLOT(EndOfStream);
    SLOT(BeginFlush);
    SLOT(EndFlush);
    // The values are chosen to show damage: -5 needs its sign kept, 1LL << 40 is 1099511627776 and
    // would become 0 if cut to 32 bits, and the rate is a double passed after two integers.
    // std::to_string prints six decimals, hence 0.500000.
    t.NewSegment(pin, -5, 1LL << 40, 0.5);
    EXPECT_EQ(last, "NewSegment(-5,1099511627776,0.500000)");
}

// ---- IMediaSample2 -------------------------------------------------------------

template <> struct Table<IMediaSample2> {
    // Entries 0 to 18 are those of IMediaSample, and the two methods IMediaSample2 adds follow as
    // entries 19 and 20. The object parameter is IMediaSample2 throughout, since inherited methods
    // are called through the same table.
    HRESULT (*QueryInterface)(IMediaSample2*, REFIID, void**);
    ULONG (*AddRef)(IMediaSample2*);
    ULONG (*Release)(IMediaSample2*);
    HRESULT (*GetPointer)(IMediaSample2*, BYTE**);
    LONG (*GetSize)(IMediaSample2*);
    HRESULT (*GetTime)(IMediaSample2*, REFERENCE_TIME*, REFERENCE_TIME*);
    HRESULT (*SetTime)(IMediaSample2*, REFERENCE_TIME*, REFERENCE_TIME*);
    HRESULT (*IsSyncPoint)(IMediaSample2*);
    HRESULT (*SetSyncPoint)(IMediaSample2*, BOOL);
    HRESULT (*IsPreroll)(IMediaSample2*);
    HRESULT (*SetPreroll)(IMediaSample2*, BOOL);
    LONG (*GetActualDataLength)(IMediaSample2*);
    HRESULT (*SetActualDataLength)(IMediaSample2*, LONG);
    HRESULT (*GetMediaType)(IMediaSample2*, AM_MEDIA_TYPE**);
    HRESULT (*SetMediaType)(IMediaSample2*, AM_MEDIA_TYPE*);
    HRESULT (*IsDiscontinuity)(IMediaSample2*);
    HRESULT (*SetDiscontinuity)(IMediaSample2*, BOOL);
    HRESULT (*GetMediaTime)(IMediaSample2*, LONGLONG*, LONGLONG*);
    HRESULT (*SetMediaTime)(IMediaSample2*, LONGLONG*, LONGLONG*);
    HRESULT (*GetProperties)(IMediaSample2*, DWORD, BYTE*);
    HRESULT (*SetProperties)(IMediaSample2*, DWORD, const BYTE*);
};

class SampleRecorder final : public IMediaSample2 {
public:
    Recording rec;

    STDMETHODIMP QueryInterface(REFIID, void**) override RECORD("QueryInterface") STDMETHODIMP_(ULONG)
        AddRef() override
    {
        rec.last = "AddRef";
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        rec.last = "Release";
        return 1;
    }
    STDMETHODIMP GetPointer(BYTE**) override RECORD("GetPointer") STDMETHODIMP_(LONG) GetSize() override
    {
        rec.last = "GetSize";
        // Negative, and different from GetActualDataLength's 4321, so that a lost sign or a mix-up
        // of the two LONG getters shows in the result.
        return -1234;
    }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override RECORD("GetTime") STDMETHODIMP
        SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override RECORD("SetTime") STDMETHODIMP
        IsSyncPoint() override RECORD("IsSyncPoint") STDMETHODIMP SetSyncPoint(BOOL) override
        RECORD("SetSyncPoint") STDMETHODIMP IsPreroll() override RECORD("IsPreroll") STDMETHODIMP
        SetPreroll(BOOL) override RECORD("SetPreroll") STDMETHODIMP_(LONG) GetActualDataLength() override
    {
        rec.last = "GetActualDataLength";
        return 4321;
    }
    // The length goes into the text, so the test expects "SetActualDataLength(-9)" and not the
    // bare name. GetProperties and SetProperties likewise record their size but never touch the
    // buffer, which may therefore be null.
    STDMETHODIMP SetActualDataLength(LONG length) override
        RECORD("SetActualDataLength(" + std::to_string(length) + ")") STDMETHODIMP
        GetMediaType(AM_MEDIA_TYPE**) override RECORD("GetMediaType") STDMETHODIMP
        SetMediaType(AM_MEDIA_TYPE*) override RECORD("SetMediaType") STDMETHODIMP IsDiscontinuity() override
        RECORD("IsDiscontinuity") STDMETHODIMP SetDiscontinuity(BOOL) override
        RECORD("SetDiscontinuity") STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override
        RECORD("GetMediaTime") STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override
        RECORD("SetMediaTime") STDMETHODIMP GetProperties(DWORD size, BYTE*) override
        RECORD("GetProperties(" + std::to_string(size) + ")") STDMETHODIMP
        SetProperties(DWORD size, const BYTE*) override RECORD("SetProperties(" + std::to_string(size) + ")")
};

TEST(InterfaceTable, IMediaSample2SlotsAreInPublishedOrder)
{
    SampleRecorder recorder;
    IMediaSample2* sample = &recorder;
    const Table<IMediaSample2>& t = TableOf(sample);
    const std::string& last = recorder.rec.last;

#undef SLOT
// The macro names the local variable it passes as the object, here `sample` instead of `pin`. As
// the two bodies differ, the earlier definition has to be removed first.
#define SLOT(method, ...)                                                                                    \
    t.method(sample __VA_OPT__(, ) __VA_ARGS__);                                                             \
    EXPECT_EQ(last, #method)

    SLOT(QueryInterface, IID_IMediaSample2, nullptr);
    SLOT(AddRef);
    SLOT(Release);
    SLOT(GetPointer, nullptr);
    EXPECT_EQ(t.GetSize(sample), -1234);
    EXPECT_EQ(last, "GetSize");
    SLOT(GetTime, nullptr, nullptr);
    SLOT(SetTime, nullptr, nullptr);
    SLOT(IsSyncPoint);
    // The flag is not recorded; this call and the other BOOL setters check only which entry runs.
    SLOT(SetSyncPoint, TRUE);
    SLOT(IsPreroll);
    SLOT(SetPreroll, TRUE);
    EXPECT_EQ(t.GetActualDataLength(sample), 4321);
    EXPECT_EQ(last, "GetActualDataLength");
    t.SetActualDataLength(sample, -9);
    EXPECT_EQ(last, "SetActualDataLength(-9)");
    SLOT(GetMediaType, nullptr);
    SLOT(SetMediaType, nullptr);
    SLOT(IsDiscontinuity);
    SLOT(SetDiscontinuity, FALSE);
    SLOT(GetMediaTime, nullptr, nullptr);
    SLOT(SetMediaTime, nullptr, nullptr);
    // The expected text is built from the same sizeof, because the structure holds pointers and
    // its size depends on the platform.
    t.GetProperties(sample, sizeof(AM_SAMPLE2_PROPERTIES), nullptr);
    EXPECT_EQ(last, "GetProperties(" + std::to_string(sizeof(AM_SAMPLE2_PROPERTIES)) + ")");
    t.SetProperties(sample, 40, nullptr);
    EXPECT_EQ(last, "SetProperties(40)");
}

// ---- IAMStats (IDispatch's four slots come first) ----------------------------

template <> struct Table<IAMStats> {
    // Entries 3 to 6 belong to IDispatch, so the first method of IAMStats itself, Reset, is entry
    // 7.
    HRESULT (*QueryInterface)(IAMStats*, REFIID, void**);
    ULONG (*AddRef)(IAMStats*);
    ULONG (*Release)(IAMStats*);
    HRESULT (*GetTypeInfoCount)(IAMStats*, UINT*);
    HRESULT (*GetTypeInfo)(IAMStats*, UINT, LCID, ITypeInfo**);
    HRESULT (*GetIDsOfNames)(IAMStats*, REFIID, LPOLESTR*, UINT, LCID, DISPID*);
    HRESULT (*Invoke)(IAMStats*, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*);
    HRESULT (*Reset)(IAMStats*);
    HRESULT (*get_Count)(IAMStats*, LONG*);
    HRESULT (*GetValueByIndex)(IAMStats*, LONG, BSTR*, LONG*, double*, double*, double*, double*, double*);
    HRESULT (*GetValueByName)(IAMStats*, BSTR, LONG*, LONG*, double*, double*, double*, double*, double*);
    HRESULT (*GetIndex)(IAMStats*, BSTR, LONG, LONG*);
    HRESULT (*AddValue)(IAMStats*, LONG, double);
};

class StatsRecorder final : public IAMStats {
public:
    Recording rec;

    STDMETHODIMP QueryInterface(REFIID, void**) override RECORD("QueryInterface");
    // The comma operator stores the name first and then returns the number on its right.
    STDMETHODIMP_(ULONG) AddRef() override { return rec.last = "AddRef", 2; }
    STDMETHODIMP_(ULONG) Release() override { return rec.last = "Release", 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override RECORD("GetTypeInfoCount");
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo**) override
        RECORD("GetTypeInfo(" + std::to_string(index) + ")");
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID*) override
        RECORD("GetIDsOfNames(" + std::to_string(count) + ")");
    // Records one argument near the front and one from the middle of a long list, so a shift
    // between them changes the text.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
        RECORD("Invoke(" + std::to_string(id) + "," + std::to_string(flags) + ")");
    STDMETHODIMP Reset() override RECORD("Reset");
    STDMETHODIMP get_Count(LONG*) override RECORD("get_Count");
    // Only the last pointer is examined. With the object this call has nine arguments, more than
    // some platforms pass in registers, so a non-null max shows that the end of the list arrived
    // too.
    STDMETHODIMP GetValueByIndex(LONG index, BSTR*, LONG*, double*, double*, double*, double*,
                                 double* max) override
        RECORD("GetValueByIndex(" + std::to_string(index) + (max ? ",max)" : ")"));
    STDMETHODIMP GetValueByName(BSTR, LONG*, LONG*, double*, double*, double*, double*, double* max) override
        RECORD(std::string("GetValueByName") + (max ? "(max)" : ""));
    // The recorded flag sits between two pointers; with 1 passed the text is "GetIndex(1)".
    STDMETHODIMP GetIndex(BSTR, LONG create, LONG*) override RECORD("GetIndex(" + std::to_string(create) + ")");
    STDMETHODIMP AddValue(LONG index, double value) override
        RECORD("AddValue(" + std::to_string(index) + "," + std::to_string(value) + ")");
};

TEST(InterfaceTable, IAMStatsSlotsFollowIDispatchInOrder)
{
    StatsRecorder recorder;
    IAMStats* stats = &recorder;
    const Table<IAMStats>& t = TableOf(stats);
    const std::string& last = recorder.rec.last;
    // These two only provide non-null addresses for output parameters; the recorder does not write
    // to them.
    double d = 0;
    LONG l = 0;

    struct Case {
        // std::function lets lambdas of different types share one array. They capture the locals
        // by reference, so they may run only while this test's variables exist.
        std::function<void()> call;
        const char* recorded;
    } cases[] = {
        {[&] { t.QueryInterface(stats, IID_IAMStats, nullptr); }, "QueryInterface"},
        {[&] { t.AddRef(stats); }, "AddRef"},
        {[&] { t.Release(stats); }, "Release"},
        {[&] { t.GetTypeInfoCount(stats, nullptr); }, "GetTypeInfoCount"},
        {[&] { t.GetTypeInfo(stats, 3, 0, nullptr); }, "GetTypeInfo(3)"},
        {[&] { t.GetIDsOfNames(stats, IID_NULL, nullptr, 2, 0, nullptr); }, "GetIDsOfNames(2)"},
        {[&] { t.Invoke(stats, 9, IID_NULL, 0, 1, nullptr, nullptr, nullptr, nullptr); }, "Invoke(9,1)"},
        {[&] { t.Reset(stats); }, "Reset"},
        {[&] { t.get_Count(stats, &l); }, "get_Count"},
        {[&] { t.GetValueByIndex(stats, 5, nullptr, &l, &d, &d, &d, &d, &d); }, "GetValueByIndex(5,max)"},
        {[&] { t.GetValueByName(stats, nullptr, &l, &l, &d, &d, &d, &d, &d); }, "GetValueByName(max)"},
        {[&] { t.GetIndex(stats, nullptr, 1, &l); }, "GetIndex(1)"},
        {[&] { t.AddValue(stats, 4, 2.5); }, "AddValue(4,2.500000)"},
    };
    // A mismatch does not end the loop, so one run reports every entry that is out of place.
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(last, c.recorded);
    }
}

} // namespace
