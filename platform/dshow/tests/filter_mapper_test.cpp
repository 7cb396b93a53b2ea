// The filter mapper: registration into the registry layout, enumeration with
// merit and type conditions, unregistration, and the REGFILTER records.
#include "dshow_fixture.h"

#include <algorithm>
#include <platform/registry.h>
#include <set>
#include <string>
#include <vector>

namespace {

// The ids differ in their first field alone, rising from 0x10000001 to 0x10000005. Filters of
// equal merit are listed by class id, so kDecoder comes before kVideoRenderer wherever the two
// tie.
DEFINE_GUID(kDecoder, 0x10000001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(kVideoRenderer, 0x10000002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(kAudioRenderer, 0x10000003, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(kSource, 0x10000004, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(kAnySink, 0x10000005, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
const GUID kOurs[] = {kDecoder, kVideoRenderer, kAudioRenderer, kSource, kAnySink};

// The mapper hands back HRESULTs, while ReadDword below gives the bare Win32 code. The same
// missing key is therefore compared with kNotFound in one case and with ERROR_FILE_NOT_FOUND in
// the other.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// One pin with one media type, as Register writes it. GUID_NULL as major or sub registers a
// wildcard that meets any requested type.
struct Pin {
    const char16_t* name;
    bool output, rendered;
    GUID major, sub;
};

class MapperTest : public HiveTest {
protected:
    void SetUp() override
    {
        HiveTest::SetUp();
        // Created after the base SetUp, because that one initialises COM and points the registry
        // at the fresh hive.
        mapper_ = Create<IFilterMapper>(CLSID_FilterMapper, IID_IFilterMapper);
        ASSERT_NE(mapper_, nullptr);
    }
    void TearDown() override
    {
        // Released before the base teardown, which counts task memory and then shuts COM down. The
        // pointer is null when SetUp failed early.
        if (mapper_) mapper_->Release();
        HiveTest::TearDown();
    }

    // The filter has to go in first, since RegisterPin answers kNotFound for an unknown filter,
    // and RegisterPinType does so for an unknown pin. A failed ASSERT leaves this helper only; the
    // calling test runs on.
    void Register(REFCLSID clsid, const char16_t* name, DWORD merit, std::initializer_list<Pin> pins)
    {
        ASSERT_EQ(mapper_->RegisterFilter(clsid, name, merit), S_OK);
        for (const Pin& p : pins) {
            // RegisterPin takes rendered before output, the reverse of the order in Pin. Both are
            // plain flags, so a swap would still compile.
            ASSERT_EQ(
                mapper_->RegisterPin(clsid, p.name, p.rendered, p.output, FALSE, FALSE, GUID_NULL, nullptr),
                S_OK);
            ASSERT_EQ(mapper_->RegisterPinType(clsid, p.name, p.major, p.sub), S_OK);
        }
    }
    // Five filters chosen to tell the conditions apart. By merit they run audio renderer
    // (preferred), source (normal + 1), decoder and video renderer (both normal), any sink (do not
    // use), so the lists expected below show merit order, the tie-break and the lower bound.
    void RegisterAll()
    {
        Register(kDecoder, u"Decoder", MERIT_NORMAL,
                 {{u"In", false, false, MEDIATYPE_Video, MEDIASUBTYPE_H264},
                  {u"Out", true, false, MEDIATYPE_Video, MEDIASUBTYPE_RGB565}});
        Register(kVideoRenderer, u"Video Renderer", MERIT_NORMAL,
                 {{u"In", false, true, MEDIATYPE_Video, GUID_NULL}});
        Register(kAudioRenderer, u"Audio Renderer", MERIT_PREFERRED,
                 {{u"In", false, true, MEDIATYPE_Audio, MEDIASUBTYPE_PCM}});
        Register(kSource, u"Source", MERIT_NORMAL + 1, {{u"Out", true, false, MEDIATYPE_Stream, GUID_NULL}});
        Register(kAnySink, u"Any Sink", MERIT_DO_NOT_USE, {{u"In", false, true, GUID_NULL, GUID_NULL}});
    }

    // Every record of the enumerator; each freed with one CoTaskMemFree.
    static std::vector<std::pair<CLSID, std::u16string>> Drain(IEnumRegFilters* e)
    {
        std::vector<std::pair<CLSID, std::u16string>> all;
        REGFILTER* record = nullptr;
        // The fetched count may be null because one record is asked for; with two the enumerator
        // refuses it.
        while (e->Next(1, &record, nullptr) == S_OK) {
            // The name is copied before the free, as it lies within the record's own block.
            all.emplace_back(record->Clsid, record->Name);
            CoTaskMemFree(record);
        }
        return all;
    }

    // The test's filters among those matching, in enumeration order (the new
    // hive may hold the device's own filters too).
    std::vector<CLSID> Match(DWORD merit, BOOL in, REFGUID inMaj, REFGUID inSub, BOOL render, BOOL out,
                             REFGUID outMaj, REFGUID outSub)
    {
        IEnumRegFilters* e = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. The
        // null check below then ends the helper with an empty list.
        EXPECT_EQ(mapper_->EnumMatchingFilters(&e, merit, in, inMaj, inSub, render, out, outMaj, outSub),
                  S_OK);
        std::vector<CLSID> ours;
        if (!e) return ours;
        for (const auto& [clsid, name] : Drain(e))
            if (std::find(std::begin(kOurs), std::end(kOurs), clsid) != std::end(kOurs))
                ours.push_back(clsid);
        e->Release();
        return ours;
    }
    // Merit 0 and no pin condition, so even a do-not-use filter or one without pins is listed.
    std::vector<CLSID> All()
    {
        return Match(0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL, GUID_NULL);
    }

    IFilterMapper* mapper_ = nullptr;
};

// Gives the Win32 code of the step that failed, and ERROR_INVALID_DATA when the value exists with
// another type. When the key can't be opened, value stays as the caller set it.
LONG ReadDword(const std::u16string& path, const char16_t* name, DWORD& value)
{
    HKEY key = nullptr;
    if (LONG e = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key)) return e;
    DWORD type = 0, size = sizeof(value);
    LONG e = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // The type counts only after a successful query, so a missing value keeps its own error code.
    return e == ERROR_SUCCESS && type != REG_DWORD ? ERROR_INVALID_DATA : e;
}

// Failures come back as bracketed text, so a failed EXPECT_EQ prints whether the key or the value
// was missing. A value of another type, or one too long for the buffer, also reads as no value.
std::u16string ReadString(const std::u16string& path, const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key)) return u"<no key>";
    // Zero-filled, so a shorter value stored without its terminator still ends. The size passed is
    // in bytes: 260 units of two bytes make 520.
    WCHAR text[260] = {};
    DWORD type = 0, size = sizeof(text);
    LONG e = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return e == ERROR_SUCCESS && type == REG_SZ ? std::u16string(text) : u"<no value>";
}

// False for whatever error the open gives, not just for a missing key.
bool KeyExists(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Others (the device image, hand-written registrations) rely on this layout.
TEST_F(MapperTest, RegistrationWritesTheDocumentedLayout)
{
    Register(kDecoder, u"Decoder", MERIT_NORMAL + 5,
             {{u"In", false, true, MEDIATYPE_Video, MEDIASUBTYPE_H264}});
    // A registration lives in two places: the Filter key holds the name, and the class key holds
    // the name again with the merit and the pins.
    const std::u16string cls = u"CLSID\\" + GuidString(kDecoder);
    EXPECT_EQ(ReadString(u"Filter\\" + GuidString(kDecoder), u""), u"Decoder");
    EXPECT_EQ(ReadString(cls, u""), u"Decoder");
    DWORD value = 0;
    ASSERT_EQ(ReadDword(cls, u"Merit", value), ERROR_SUCCESS);
    // The 5 added to the merit makes a number that no named merit has, so it can only come from
    // this registration.
    EXPECT_EQ(value, MERIT_NORMAL + 5);
    const std::u16string pin = cls + u"\\Pins\\In";
    // The pin is a rendered input, hence Direction 0 and IsRendered 1. The last two are the FALSE
    // arguments that Register passes.
    const std::pair<const char16_t*, DWORD> flags[] = {
        {u"Direction", 0}, {u"IsRendered", 1}, {u"AllowedZero", 0}, {u"AllowedMany", 0}};
    for (const auto& [name, expected] : flags) {
        ASSERT_EQ(ReadDword(pin, name, value), ERROR_SUCCESS);
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(ReadString(pin, u"ConnectsToFilter"), GuidString(GUID_NULL));
    EXPECT_EQ(ReadString(pin, u"ConnectsToPin"), u"");
    // A type is two nested keys under Types, the major type and then the subtype. The test looks
    // for the keys themselves and not for values in them.
    EXPECT_TRUE(
        KeyExists(pin + u"\\Types\\" + GuidString(MEDIATYPE_Video) + u"\\" + GuidString(MEDIASUBTYPE_H264)));
}

TEST_F(MapperTest, EnumerationMeetsMeritAndTypeConditions)
{
    RegisterAll();
    const GUID N = GUID_NULL, V = MEDIATYPE_Video, A = MEDIATYPE_Audio;
    const CLSID D = kDecoder, VR = kVideoRenderer, AR = kAudioRenderer, S = kSource, X = kAnySink;
    struct Case {
        const char* what;
        // The lowest merit let through, itself included. With MERIT_DO_NOT_USE + 1 the any sink,
        // which sits exactly on MERIT_DO_NOT_USE, drops out.
        DWORD merit;
        BOOL in;
        GUID inMaj, inSub;
        // render asks for a rendered input pin and works without in: the row with render alone
        // still leaves out the decoder and the source.
        BOOL render, out;
        GUID outMaj, outSub;
        // Compared as a list, so the order matters as much as the members.
        std::vector<CLSID> expected;
    };
    // GUID_NULL is a wildcard on both sides, in the question and in the registration. For an input
    // of Video/H264 the decoder matches exactly, the video renderer by its open subtype and the
    // any sink by both; the audio renderer has another major type and the source has no input,
    // which gives D, VR, X. Input and output conditions must both hold: Audio/PCM in with Video
    // out finds nothing, because the two filters taking that input have no output pin.
    const Case cases[] = {
        {"no conditions: by merit, ties by class id", 0, FALSE, N, N, FALSE, FALSE, N, N, {AR, S, D, VR, X}},
        {"merit above do-not-use", MERIT_DO_NOT_USE + 1, FALSE, N, N, FALSE, FALSE, N, N, {AR, S, D, VR}},
        {"merit is a lower bound", MERIT_PREFERRED, FALSE, N, N, FALSE, FALSE, N, N, {AR}},
        {"input of an exact type", 0, TRUE, V, MEDIASUBTYPE_H264, FALSE, FALSE, N, N, {D, VR, X}},
        {"input of any type", 0, TRUE, N, N, FALSE, FALSE, N, N, {AR, D, VR, X}},
        {"input subtype only", 0, TRUE, N, MEDIASUBTYPE_H264, FALSE, FALSE, N, N, {D, VR, X}},
        {"input major type only", 0, TRUE, A, N, FALSE, FALSE, N, N, {AR, X}},
        {"rendered input", 0, TRUE, V, MEDIASUBTYPE_RGB565, TRUE, FALSE, N, N, {VR, X}},
        {"render alone", 0, FALSE, N, N, TRUE, FALSE, N, N, {AR, VR, X}},
        {"type nobody names but the wildcard", 0, TRUE, MEDIATYPE_Text, N, FALSE, FALSE, N, N, {X}},
        {"output of an exact type", 0, FALSE, N, N, FALSE, TRUE, V, MEDIASUBTYPE_RGB565, {D}},
        {"output of any type", 0, FALSE, N, N, FALSE, TRUE, N, N, {S, D}},
        {"registered wildcard subtype",
         0,
         FALSE,
         N,
         N,
         FALSE,
         TRUE,
         MEDIATYPE_Stream,
         MEDIASUBTYPE_MPEG1System,
         {S}},
        {"input and output", 0, TRUE, V, MEDIASUBTYPE_H264, FALSE, TRUE, V, MEDIASUBTYPE_RGB565, {D}},
        {"nothing matches", 0, TRUE, A, MEDIASUBTYPE_PCM, FALSE, TRUE, V, N, {}},
        {"merit and type", MERIT_DO_NOT_USE + 1, TRUE, V, MEDIASUBTYPE_H264, FALSE, FALSE, N, N, {D, VR}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message. With EXPECT in the loop the later rows still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Match(c.merit, c.in, c.inMaj, c.inSub, c.render, c.out, c.outMaj, c.outSub), c.expected);
    }
}

TEST_F(MapperTest, UnregisterRemovesTheFilterAndItsPinsButNotTheClass)
{
    const std::u16string cls = u"CLSID\\" + GuidString(kDecoder);
    HKEY server = nullptr; // what the COM class registration wrote
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (cls + u"\\InprocServer32").c_str(), 0, nullptr, 0, 0,
                              nullptr, &server, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(server);
    // The class key exists by now, so this shows that a COM registration alone doesn't count as a
    // registered filter.
    EXPECT_EQ(mapper_->UnregisterFilter(kDecoder), kNotFound); // never registered
    RegisterAll();

    ASSERT_EQ(mapper_->UnregisterFilter(kDecoder), S_OK);
    // The other four keep their order, and the two that tied with or followed the decoder just
    // move up.
    EXPECT_EQ(All(), (std::vector<CLSID>{kAudioRenderer, kSource, kVideoRenderer, kAnySink}));
    EXPECT_FALSE(KeyExists(cls + u"\\Pins"));
    DWORD merit = 0;
    // This code fits a missing value and a missing key alike. The InprocServer32 check below shows
    // that the class key is still there.
    EXPECT_EQ(ReadDword(cls, u"Merit", merit), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(KeyExists(cls + u"\\InprocServer32"));
    EXPECT_EQ(mapper_->UnregisterFilter(kDecoder), kNotFound);

    // Registered again (as self-registration does), with fewer pins.
    Register(kDecoder, u"Decoder 2", MERIT_UNLIKELY,
             {{u"In", false, false, MEDIATYPE_Video, MEDIASUBTYPE_H264}});
    // The first registration gave the decoder a Video output. If its keys had outlived the
    // unregistration, the decoder would match here, as no other filter of the set has such a pin.
    EXPECT_EQ(Match(0, FALSE, GUID_NULL, GUID_NULL, FALSE, TRUE, MEDIATYPE_Video, GUID_NULL),
              std::vector<CLSID>{});
    EXPECT_EQ(ReadString(u"Filter\\" + GuidString(kDecoder), u""), u"Decoder 2");
}

TEST_F(MapperTest, PinCallsNeedARegisteredFilterAndAKeyName)
{
    // Nothing is registered yet, so the pin has no filter to belong to.
    EXPECT_EQ(mapper_->RegisterPin(kDecoder, u"In", FALSE, FALSE, FALSE, FALSE, GUID_NULL, nullptr),
              kNotFound);
    Register(kDecoder, u"Decoder", MERIT_NORMAL,
             {{u"Out", true, false, MEDIATYPE_Video, MEDIASUBTYPE_RGB565}});
    // The filter exists but the pin does not; adding a type never creates the pin.
    EXPECT_EQ(mapper_->RegisterPinType(kDecoder, u"Nope", MEDIATYPE_Video, GUID_NULL), kNotFound);
    EXPECT_EQ(mapper_->RegisterFilter(kDecoder, nullptr, 0), E_POINTER);
    // A pin's name becomes a registry key, so a backslash would turn it into a path: In\Types
    // would address the Types key inside the pin In.
    for (const char16_t* bad : {u"", u"In\\Types", u"\\"}) {
        EXPECT_EQ(mapper_->RegisterPin(kDecoder, bad, FALSE, FALSE, FALSE, FALSE, GUID_NULL, nullptr),
                  E_INVALIDARG);
        // The name is checked before the pin is looked up. No such pin exists, yet the answer is
        // E_INVALIDARG, where the valid name Nope above got kNotFound.
        EXPECT_EQ(mapper_->RegisterPinType(kDecoder, bad, GUID_NULL, GUID_NULL), E_INVALIDARG);
        EXPECT_EQ(mapper_->UnregisterPin(kDecoder, bad), E_INVALIDARG);
    }
    EXPECT_EQ(mapper_->RegisterPin(kDecoder, nullptr, FALSE, FALSE, FALSE, FALSE, GUID_NULL, nullptr),
              E_POINTER);
    EXPECT_EQ(mapper_->UnregisterPin(kDecoder, nullptr), E_POINTER);
    // In is a valid name, but only Out was registered.
    EXPECT_EQ(mapper_->UnregisterPin(kDecoder, u"In"), kNotFound);

    // Asks for an output of whatever type, so the decoder is listed for as long as its Out pin is
    // registered.
    const auto outputs = [&] {
        return Match(0, FALSE, GUID_NULL, GUID_NULL, FALSE, TRUE, GUID_NULL, GUID_NULL);
    };
    EXPECT_EQ(outputs(), std::vector<CLSID>{kDecoder});
    EXPECT_EQ(mapper_->UnregisterPin(kDecoder, u"Out"), S_OK);
    EXPECT_EQ(outputs(), std::vector<CLSID>{});
    // Losing its last pin doesn't unregister a filter: it is still found when no pin condition is
    // set.
    EXPECT_EQ(All(), std::vector<CLSID>{kDecoder});
}

// Each record is one block holding its name: freeing the record alone brings
// task memory back to where it was (checked by the fixture).
TEST_F(MapperTest, RecordsAreOneBlockWithTheirName)
{
    Register(kSource, u"A source with a rather long name to be sure it is not stored inline", MERIT_NORMAL,
             {});
    IEnumRegFilters* e = nullptr;
    // The bound equals the filter's own merit and includes it. The filter has no pins, which is no
    // obstacle while no pin condition is set.
    ASSERT_EQ(mapper_->EnumMatchingFilters(&e, MERIT_NORMAL, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE,
                                           GUID_NULL, GUID_NULL),
              S_OK);
    const auto all = Drain(e);
    e->Release();
    const auto it = std::find_if(all.begin(), all.end(), [](const auto& r) { return r.first == kSource; });
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->second, u"A source with a rather long name to be sure it is not stored inline");
}

TEST_F(MapperTest, EnumeratorWalksASnapshot)
{
    RegisterAll();
    IEnumRegFilters* e = nullptr;
    ASSERT_EQ(mapper_->EnumMatchingFilters(&e, MERIT_NORMAL, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE,
                                           GUID_NULL, GUID_NULL),
              S_OK);
    // Drained to the end to learn the full order, which the calls after Reset are measured
    // against.
    const auto first = Drain(e); // ours and the device's of merit >= normal
    const size_t total = first.size();
    // The four filters of normal merit or better; the any sink lies below the bound.
    ASSERT_GE(total, 4u);
    ASSERT_EQ(e->Reset(), S_OK);

    // Unregistered between Reset and the next fetch. If the enumerator read the registry as it
    // went, its records would no longer agree with first.
    ASSERT_EQ(mapper_->UnregisterFilter(kDecoder), S_OK); // not seen by this enumerator
    REGFILTER* records[8] = {};
    // A number no call below can report, so a count that was never written shows up.
    ULONG fetched = 99;
    // For more than one record the count is required, as a caller could not otherwise tell how
    // many slots were filled.
    EXPECT_EQ(e->Next(2, records, nullptr), E_INVALIDARG);
    EXPECT_EQ(e->Next(2, nullptr, &fetched), E_POINTER);
    ASSERT_EQ(e->Next(2, records, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(records[0]->Clsid, first[0].first);
    EXPECT_EQ(records[1]->Clsid, first[1].first);
    CoTaskMemFree(records[0]);
    CoTaskMemFree(records[1]);

    IEnumRegFilters* clone = nullptr;
    // Taken two records in, and the clone starts from that same place.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // From position 2 a skip of total overshoots by two. S_FALSE reports it, and the enumerator
    // then stands at the end, so the next fetch gives nothing.
    EXPECT_EQ(e->Skip(ULONG(total)), S_FALSE); // past the end
    EXPECT_EQ(e->Next(1, records, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(Drain(clone).size(), total - 2); // the clone kept its own place
    ASSERT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(1), S_OK);
    // After Reset and one skipped record, total - 1 are left. With a total of 4 the call fetches 3
    // and gives S_FALSE; with 9 it fills the 8 slots and gives S_OK.
    ASSERT_EQ(clone->Next(8, records, &fetched), total - 1 >= 8 ? S_OK : S_FALSE);
    EXPECT_EQ(fetched, std::min<ULONG>(8, ULONG(total - 1)));
    // Only the fetched slots hold records of this call.
    for (ULONG i = 0; i < fetched; ++i)
        CoTaskMemFree(records[i]);
    clone->Release();
    e->Release();

    EXPECT_EQ(mapper_->EnumMatchingFilters(nullptr, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL,
                                           GUID_NULL),
              E_POINTER);
}

TEST_F(MapperTest, FilterInstancesComeAndGo)
{
    // Starts as GUID_NULL, so the later comparison shows that the mapper made an id of its own.
    CLSID instance = GUID_NULL;
    EXPECT_EQ(mapper_->RegisterFilterInstance(kDecoder, u"Decoder #1", nullptr), E_POINTER);
    ASSERT_EQ(mapper_->RegisterFilterInstance(kDecoder, u"Decoder #1", &instance), S_OK);
    EXPECT_NE(instance, GUID_NULL);
    // The instance key leads back to its filter through the class id stored as text in the Filter
    // value.
    EXPECT_EQ(ReadString(u"FilterInstance\\" + GuidString(instance), u"Filter"), GuidString(kDecoder));
    EXPECT_EQ(mapper_->UnregisterFilterInstance(instance), S_OK);
    EXPECT_EQ(mapper_->UnregisterFilterInstance(instance), kNotFound);
}

TEST_F(MapperTest, CanBeAggregated)
{
    // A controlling object on the stack that merely counts: its Release never deletes. The count
    // starts at 1 for the test's own hold.
    struct Outer final : IUnknown {
        IUnknown* inner = nullptr;
        LONG refs = 1;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
        {
            // inner is the mapper's own unknown, which answers for itself and does not come back
            // here, so the call doesn't recurse.
            return inner->QueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
        STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    } outer;
    // COM allows only IID_IUnknown to be asked for when an outer object is given; this pointer is
    // the one that controls the inner object's life.
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    IFilterMapper* mapper = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IFilterMapper, reinterpret_cast<void**>(&mapper)), S_OK);
    // An aggregated object counts its other interfaces on the outer object, so the query took the
    // count from 1 to 2, and the release below brings it back.
    EXPECT_EQ(outer.refs, 2);
    EXPECT_EQ(mapper->RegisterFilter(kSource, u"Source", MERIT_NORMAL), S_OK);
    mapper->Release();
    EXPECT_EQ(outer.refs, 1);
    // The inner unknown keeps a count apart from the outer one. This was its last reference, so
    // the mapper goes here, before outer leaves the stack.
    EXPECT_EQ(outer.inner->Release(), 0u);
}

} // namespace
