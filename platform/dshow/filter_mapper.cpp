/*
 * Writes, deletes and searches filter registrations under HKEY_CLASSES_ROOT, using the key paths
 * that filter_registry builds. The register calls depend on each other: a pin is accepted only for
 * a listed filter and a media type only for an existing pin key, so the order is filter, pin, pin
 * type. Registry work runs in a lambda inside Guarded, and in the register calls a failing step
 * leaves that lambda at once through RETURN_IF_REG_FAILED. EnumMatchingFilters packs its arguments
 * into a FilterQuery, lets FindMatchingFilters fill a vector and passes that vector to the
 * enumerator.
 */
#include "dshow/filter_mapper.h"

#include "com/builtin_classes.h"
#include "dshow/enum_reg_filters.h"
#include "dshow/filter_registry.h"
#include "dshow/registry_key.h"

#include <memory>
#include <new>
#include <string_view>

namespace platform::dshow {
namespace {

// CoCreateInstance answers CLSID_FilterMapper from the built-in class table.
const com::BuiltinClassRegistrar kRegistrar(CLSID_FilterMapper, &FilterMapper::Create);

// ERROR_FILE_NOT_FOUND, which is 2, becomes 0x80070002.
HRESULT FromWin32(LONG e)
{
    return e == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(e));
}

// Returns from the enclosing function or lambda, so it fits only where an HRESULT is returned. The
// call is evaluated once and must not use the name e_, which the if statement declares.
#define RETURN_IF_REG_FAILED(call)                                                                           \
    do {                                                                                                     \
        if (LONG e_ = (call); e_ != ERROR_SUCCESS) return FromWin32(e_);                                     \
    } while (0)

// Runs body, turning an allocation failure into E_OUTOFMEMORY: no exception
// leaves an interface method.
template <class F> HRESULT Guarded(F body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// A pin name is one key name: not empty, no backslash. The registry refuses
// names that are too long (E_INVALIDARG).
HRESULT CheckPinName(LPCWSTR name)
{
    if (!name) return E_POINTER;
    const std::u16string_view text(name);
    // A backslash would split the name into nested keys: Video\Out would put Out below Video,
    // while HasPin lists only the direct subkeys of Pins.
    if (text.empty() || text.find(u'\\') != std::u16string_view::npos) return E_INVALIDARG;
    return S_OK;
}

// Any nonzero BOOL is stored as 1, so -1 and 5 both become 1.
DWORD Flag(BOOL value)
{
    return value ? 1 : 0;
}

} // namespace

// The class key first, the list entry last: a filter that enumeration finds
// has its data in place.
STDMETHODIMP FilterMapper::RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit)
{
    if (!Name) return E_POINTER;
    return Guarded([&] {
        RegistryKey cls, entry;
        RETURN_IF_REG_FAILED(cls.Create(HKEY_CLASSES_ROOT, FilterClassPath(clsid)));
        RETURN_IF_REG_FAILED(cls.WriteString(u"", Name));
        RETURN_IF_REG_FAILED(cls.WriteDword(u"Merit", dwMerit));
        RETURN_IF_REG_FAILED(entry.Create(HKEY_CLASSES_ROOT, FilterListPath(clsid)));
        RETURN_IF_REG_FAILED(entry.WriteString(u"", Name));
        return S_OK;
    });
}

// Each call makes a new GUID, so registering one clsid twice gives two separate instance entries.
// *MRId is filled before the registry work, so a caller must go by the HRESULT and not by the
// value found there.
STDMETHODIMP FilterMapper::RegisterFilterInstance(CLSID clsid, LPCWSTR Name, CLSID* MRId)
{
    if (!MRId) return E_POINTER;
    HRESULT hr = CoCreateGuid(MRId);
    if (FAILED(hr)) return hr;
    return Guarded([&] {
        RegistryKey instance;
        RETURN_IF_REG_FAILED(instance.Create(HKEY_CLASSES_ROOT, FilterInstancePath(*MRId)));
        RETURN_IF_REG_FAILED(instance.WriteString(u"", Name ? Name : u""));
        RETURN_IF_REG_FAILED(instance.WriteString(u"Filter", GuidText(clsid)));
        return S_OK;
    });
}

STDMETHODIMP FilterMapper::RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero,
                                       BOOL bMany, CLSID ConnectsToFilter, LPCWSTR ConnectsToPin)
{
    if (HRESULT hr = CheckPinName(Name); FAILED(hr)) return hr;
    return Guarded([&] {
        // entry is never written: opening it proves that the filter is listed, so an unlisted one
        // fails before any pin key is created below CLSID.
        RegistryKey entry, pin;
        RETURN_IF_REG_FAILED(
            entry.Open(HKEY_CLASSES_ROOT, FilterListPath(Filter))); // registered filters only
        RETURN_IF_REG_FAILED(pin.Create(HKEY_CLASSES_ROOT, PinPath(Filter, Name)));
        RETURN_IF_REG_FAILED(pin.WriteDword(u"Direction", bOutput ? PINDIR_OUTPUT : PINDIR_INPUT));
        RETURN_IF_REG_FAILED(pin.WriteDword(u"IsRendered", Flag(bRendered)));
        RETURN_IF_REG_FAILED(pin.WriteDword(u"AllowedZero", Flag(bZero)));
        RETURN_IF_REG_FAILED(pin.WriteDword(u"AllowedMany", Flag(bMany)));
        RETURN_IF_REG_FAILED(pin.WriteString(u"ConnectsToFilter", GuidText(ConnectsToFilter)));
        RETURN_IF_REG_FAILED(pin.WriteString(u"ConnectsToPin", ConnectsToPin ? ConnectsToPin : u""));
        return S_OK;
    });
}

STDMETHODIMP FilterMapper::RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType,
                                           CLSID clsSubType)
{
    if (HRESULT hr = CheckPinName(strName); FAILED(hr)) return hr;
    return Guarded([&] {
        RegistryKey pin, type;
        // Opened, not created, so a type for an unregistered pin fails. The access is passed
        // explicitly because a subkey is created through this handle.
        RETURN_IF_REG_FAILED(pin.Open(HKEY_CLASSES_ROOT, PinPath(clsFilter, strName), KEY_ALL_ACCESS));
        RETURN_IF_REG_FAILED(
            type.Create(pin.get(), u"Types\\" + GuidText(clsMajorType) + u"\\" + GuidText(clsSubType)));
        return S_OK;
    });
}

// Removes the list entry, the Merit value and the Pins subtree; the class key
// with its name and server stays for the COM registration to remove.
STDMETHODIMP FilterMapper::UnregisterFilter(CLSID Filter)
{
    return Guarded([&] {
        // The list entry goes first, the reverse of RegisterFilter, so enumeration stops finding
        // the filter before its data is taken apart. The result is held back so that the class key
        // is still handled when the entry is missing.
        const LONG listed = RegDeleteKeyW(HKEY_CLASSES_ROOT, FilterListPath(Filter).c_str());
        RegistryKey cls;
        if (cls.Open(HKEY_CLASSES_ROOT, FilterClassPath(Filter), KEY_ALL_ACCESS) == ERROR_SUCCESS) {
            const LONG pins = RegDeleteKeyW(cls.get(), u"Pins");
            // A filter without pins or without a Merit value has nothing to delete there, so
            // ERROR_FILE_NOT_FOUND counts as done in both tests.
            if (pins != ERROR_SUCCESS && pins != ERROR_FILE_NOT_FOUND) return FromWin32(pins);
            const LONG merit = RegDeleteValueW(cls.get(), u"Merit");
            if (merit != ERROR_SUCCESS && merit != ERROR_FILE_NOT_FOUND) return FromWin32(merit);
        }
        return FromWin32(listed);
    });
}

STDMETHODIMP FilterMapper::UnregisterFilterInstance(CLSID MRId)
{
    return Guarded(
        [&] { return FromWin32(RegDeleteKeyW(HKEY_CLASSES_ROOT, FilterInstancePath(MRId).c_str())); });
}

STDMETHODIMP FilterMapper::UnregisterPin(CLSID Filter, LPCWSTR Name)
{
    // PinPath appends the name as it is: an empty one would end the path at Pins\, and a\Types
    // would name a key below pin a.
    if (HRESULT hr = CheckPinName(Name); FAILED(hr)) return hr;
    return Guarded(
        [&] { return FromWin32(RegDeleteKeyW(HKEY_CLASSES_ROOT, PinPath(Filter, Name).c_str())); });
}

STDMETHODIMP FilterMapper::EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded,
                                               CLSID clsInMaj, CLSID clsInSub, BOOL bRender,
                                               BOOL bOututNeeded, CLSID clsOutMaj, CLSID clsOutSub)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    return Guarded([&] {
        FilterQuery query;
        // The limit is inclusive: to leave out a merit, a caller passes that merit plus one, as
        // GraphBuilder does with MERIT_DO_NOT_USE.
        query.minMerit = dwMerit;
        query.input = bInputNeeded != FALSE;
        query.render = bRender != FALSE;
        query.inMajor = clsInMaj;
        query.inSub = clsInSub;
        query.output = bOututNeeded != FALSE;
        query.outMajor = clsOutMaj;
        query.outSub = clsOutSub;
        auto found = std::make_shared<std::vector<RegisteredFilter>>();
        HRESULT hr = FindMatchingFilters(query, *found);
        if (FAILED(hr)) return hr;
        return EnumRegFilters::Create(std::move(found), 0, ppEnum);
    });
}

} // namespace platform::dshow
