// The classes of graph_testfilters.so, their registration and the module's
// exports.
#include <atomic>
#include <string>

#include <framework/class_template.h>
#include <framework/com_server.h>
#include <framework/wide_string.h>
#include <platform/files.h>
#include <platform/handles.h>

#include "test_filter.h"
#include "test_pins.h"

namespace graphtest {
namespace {

using framework::ComObjectBase;
using framework::FilterSetup;

// --- Registration data -------------------------------------------------------------------

const REGPINTYPES kTypeA = {&MEDIATYPE_GraphA, &GUID_NULL};
const REGPINTYPES kTypeB = {&MEDIATYPE_GraphB, &GUID_NULL};
const REGPINTYPES kTypeC = {&MEDIATYPE_GraphC, &GUID_NULL};
// Open in both fields, so it fits any type asked for.
const REGPINTYPES kTypeAny = {&GUID_NULL, &GUID_NULL};

// Takes output before rendered, while REGFILTERPINS holds them the other way round. The record
// keeps the type pointer, so type must outlive it; the constants above do.
REGFILTERPINS Pin(const char16_t* name, BOOL output, BOOL rendered, const REGPINTYPES* type)
{
    return {const_cast<LPWSTR>(name), rendered, output, FALSE, FALSE, &CLSID_NULL, nullptr, 1, type};
}

const REGFILTERPINS kSourcePins[] = {Pin(u"Out", TRUE, FALSE, &kTypeA)};
// The types chain the filters: the source gives A, the converter turns A into B, and the renderer
// takes B.
const REGFILTERPINS kConverterPins[] = {Pin(u"In", FALSE, FALSE, &kTypeA), Pin(u"Out", TRUE, FALSE, &kTypeB)};
// Takes A as the converter does but gives C, which no fixed input pin type registered here
// accepts.
const REGFILTERPINS kDeadEndPins[] = {Pin(u"In", FALSE, FALSE, &kTypeA), Pin(u"Out", TRUE, FALSE, &kTypeC)};
const REGFILTERPINS kRendererPins[] = {Pin(u"In", FALSE, TRUE, &kTypeB)};
const REGFILTERPINS kPassPins[] = {Pin(u"In", FALSE, FALSE, &kTypeAny), Pin(u"Out", TRUE, FALSE, &kTypeAny)};

// The number before the pin array is its length and has to change with it.
const FilterSetup kSourceSetup = {&CLSID_GraphTestSource, u"Test Source", MERIT_NORMAL, 1, kSourcePins};
const FilterSetup kConverterSetup = {&CLSID_GraphTestConverter, u"Test Converter", MERIT_NORMAL, 2,
                                     kConverterPins};
// Its higher merit puts the dead end ahead of the converter in a search by merit, so a graph must
// be able to back out of it.
const FilterSetup kDeadEndSetup = {&CLSID_GraphTestDeadEnd, u"Test Dead End", MERIT_PREFERRED, 2,
                                   kDeadEndPins};
const FilterSetup kRendererSetup = {&CLSID_GraphTestRenderer, u"Test Renderer", MERIT_NORMAL, 1,
                                    kRendererPins};
// Accepts anything, and its merit keeps it out of searches that ask for more than
// MERIT_DO_NOT_USE.
const FilterSetup kPassSetup = {&CLSID_GraphTestPassThrough, u"Test Pass Through", MERIT_DO_NOT_USE, 2,
                                kPassPins};

// --- The filters -------------------------------------------------------------------------

// A file source whose outputs the file describes (graph_test_filters.h).
class Source final : public TestFilter, public IFileSourceFilter {
public:
    explicit Source(IUnknown* outer) : TestFilter(outer, CLSID_GraphTestSource, &kSourceSetup, 0) {}

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IFileSourceFilter) return ReturnInterface(static_cast<IFileSourceFilter*>(this), ppv);
        return TestFilter::InnerQueryInterface(riid, ppv);
    }
    // Asking for the pins, here or in PinAt, settles them for good: a Load after that gives
    // E_UNEXPECTED.
    int PinCount() override
    {
        EnsurePins();
        return TestFilter::PinCount();
    }
    framework::PinBase* PinAt(int index) override
    {
        EnsurePins();
        return TestFilter::PinAt(index);
    }

    FRAMEWORK_DELEGATE_UNKNOWN

    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, const AM_MEDIA_TYPE*) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override
    {
        if (!name) return E_POINTER;
        if (mt) framework::ResetMediaType(*mt);
        // The caller gets its own copy in task memory and frees it.
        return framework::DuplicateTaskString(file_.c_str(), name);
    }

private:
    // A source asked for its pins before any Load has the one pin offering
    // A1. Once the pins exist no lock is taken (streaming threads ask too).
    void EnsurePins()
    {
        // Pairs with the release store: a thread that reads true here also sees the finished
        // pins_, which no longer changes after that.
        if (ready_.load(std::memory_order_acquire)) return;
        framework::LockGuard guard(&lock_);
        // Looked at again under the lock, since another thread may have made the pins while this
        // one waited.
        if (pins_.empty()) AddOutput(u"Out", {{MEDIATYPE_GraphA, MEDIASUBTYPE_Graph1}});
        ready_.store(true, std::memory_order_release);
    }
    static bool ParseType(const std::string& token, std::pair<GUID, GUID>& type);
    static HRESULT ReadText(LPCOLESTR name, std::string& text);

    std::u16string file_;
    std::atomic<bool> ready_{false}; // the pins are made; set under lock_
};

// A token is a letter for the major type and a digit for the subtype: B2 gives MEDIATYPE_GraphB
// with MEDIASUBTYPE_Graph2. Others are refused, and type is then left as it was.
bool Source::ParseType(const std::string& token, std::pair<GUID, GUID>& type)
{
    if (token.size() != 2) return false;
    const GUID* majors[] = {&MEDIATYPE_GraphA, &MEDIATYPE_GraphB, &MEDIATYPE_GraphC, &MEDIATYPE_GraphZ};
    const char* letters = "ABCZ";
    // The letter's place in this string is the index into majors, so the two must keep the same
    // order: B is at 1 and picks MEDIATYPE_GraphB.
    const char* letter = std::char_traits<char>::find(letters, 4, token[0]);
    if (!letter || (token[1] != '1' && token[1] != '2')) return false;
    type = {*majors[letter - letters], token[1] == '1' ? MEDIASUBTYPE_Graph1 : MEDIASUBTYPE_Graph2};
    return true;
}

// Reads at most the first 4096 bytes; the rest of a longer file is not looked at.
HRESULT Source::ReadText(LPCOLESTR name, std::string& text)
{
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The error is fetched before another system call can replace it.
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    char buffer[4096];
    DWORD read = 0;
    BOOL ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    if (!ok) return E_FAIL;
    text.assign(buffer, read);
    return S_OK;
}

HRESULT Source::Load(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    if (!name) return E_POINTER;
    std::string text;
    HRESULT hr = ReadText(name, text);
    if (FAILED(hr)) return hr;
    // A file starting with these letters plays the unreadable one. No pins are made, so a later
    // Load can still succeed.
    if (text.rfind("bad", 0) == 0) return VFW_E_INVALID_FILE_FORMAT;
    framework::LockGuard guard(&lock_);
    // Checked under the lock that EnsurePins also takes, so either this Load makes the pins or the
    // default pin stands, never a mix.
    if (ready_.load()) return E_UNEXPECTED; // loaded (or enumerated) already
    size_t start = 0;
    // Each line describes one output and the types it offers. A file with A1 B2 on the first line
    // and C1 on the second gives Out with A1 and B2, and Out 2 with C1.
    for (int line = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        TypeList types;
        size_t pos = start;
        while (pos < end) {
            // The carriage return counts as a separator, so files with either line ending read the
            // same. A separator found beyond this line is cut back to its end.
            size_t next = text.find_first_of(" \r", pos);
            if (next == std::string::npos || next > end) next = end;
            std::pair<GUID, GUID> type;
            // Unknown tokens are passed over, as is the empty one between two spaces.
            if (ParseType(text.substr(pos, next - pos), type)) types.push_back(type);
            pos = next + 1;
        }
        static const char16_t* kNames[] = {u"Out", u"Out 2", u"Out 3", u"Out 4"};
        // Pins are named by how many exist, not by line: after a blank second line the third still
        // gives Out 2. Only the first four lines count, which keeps the index within kNames.
        if (!types.empty() && line < 4) AddOutput(kNames[pins_.size()], types);
        start = end + 1;
    }
    file_ = name;
    // Set even when no line named a type. The source then has no pins, and EnsurePins does not add
    // the default one.
    ready_.store(true, std::memory_order_release);
    return S_OK;
}

// The setup and the types are template arguments, so each use is a class of its own that Make can
// build from the outer object alone.
template <const FilterSetup* Setup, const GUID* In, const GUID* Out>
class Converter final : public TestFilter {
public:
    explicit Converter(IUnknown* outer) : TestFilter(outer, *Setup->clsid, Setup, 0)
    {
        // The input goes first, because AddOutput links the output to an input already there.
        AddInput(u"In", *In);
        AddOutput(u"Out", {{*Out, MEDIASUBTYPE_Graph1}});
    }
};

class Renderer final : public TestFilter {
public:
    // The flag is not 0, so this filter does offer IAMFilterMiscFlags.
    explicit Renderer(IUnknown* outer)
        : TestFilter(outer, CLSID_GraphTestRenderer, &kRendererSetup, AM_FILTER_MISC_FLAGS_IS_RENDERER)
    {
        AddInput(u"In", MEDIATYPE_GraphB);
    }
};

class PassThrough final : public TestFilter {
public:
    explicit PassThrough(IUnknown* outer) : TestFilter(outer, CLSID_GraphTestPassThrough, &kPassSetup, 0)
    {
        // The output is built around the input. AddPin hands both to TestFilter, whose destructor
        // deletes them.
        auto* input = new PassInputPin(this);
        AddPin(input);
        AddPin(new PassOutputPin(this, input));
    }
};

// The factory the class table calls. hr is written only on failure, so the caller has to set it
// beforehand.
template <class T> ComObjectBase* Make(IUnknown* outer, HRESULT* hr)
{
    auto* object = new (std::nothrow) T(outer);
    if (!object) *hr = E_OUTOFMEMORY;
    return object;
}

using ConverterAB = Converter<&kConverterSetup, &MEDIATYPE_GraphA, &MEDIATYPE_GraphB>;
using DeadEndAC = Converter<&kDeadEndSetup, &MEDIATYPE_GraphA, &MEDIATYPE_GraphC>;

// Each row names a class id twice, directly and through its setup; the two must agree, or a filter
// would be registered under an id that creates another.
const framework::ClassTemplate kClasses[] = {
    {u"Test Source", &CLSID_GraphTestSource, &Make<Source>, nullptr, &kSourceSetup},
    {u"Test Converter", &CLSID_GraphTestConverter, &Make<ConverterAB>, nullptr, &kConverterSetup},
    {u"Test Dead End", &CLSID_GraphTestDeadEnd, &Make<DeadEndAC>, nullptr, &kDeadEndSetup},
    {u"Test Renderer", &CLSID_GraphTestRenderer, &Make<Renderer>, nullptr, &kRendererSetup},
    {u"Test Pass Through", &CLSID_GraphTestPassThrough, &Make<PassThrough>, nullptr, &kPassSetup},
};

} // namespace
} // namespace graphtest

FRAMEWORK_COM_SERVER(graphtest::kClasses)
