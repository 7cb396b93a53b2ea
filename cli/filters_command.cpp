// `corvane-cli filters [NAME] [--json]`: the registered filters as the filter
// mapper lists them (its order: highest merit first), each with its merit,
// class, module (the InprocServer32 of its class) and registered pins with
// their media types; with NAME, that one filter, and also the pins and media
// types an instance of it offers (created, enumerated and released).
//
// The mapper's enumeration gives class and name only; merit and pins are read
// from the mapper's registry layout (HKCR\CLSID\{filter}, Merit and
// Pins\{pin}\Types\{major}\{subtype}), where a missing Merit counts as
// MERIT_NORMAL as the mapper counts it. Like the viewer, the command first
// registers monitor.dll and serialize.dll when their filters cannot be made.
//
// Exit codes: 0 listed; 1 no filter of that name (or class text), the mapper
// could not be read, or the instance could not be made; 2 usage.
#include "commands.h"
#include "com_session.h"

#include <graphfile/graph_record.h>
#include <startup.h>

#include <mediatype/media_type_text.h>
#include <nlohmann/json.hpp>
#include <platform/dshow.h>
#include <platform/registry.h>
#include <platform/text.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cli {
namespace {

using nlohmann::ordered_json;

// One pin from either of two sources: ReadRegistration fills it from the registry, InstancePin
// from a live pin. InstancePin leaves the three flags false, so output code must be told which
// source it has.
struct PinRecord {
    std::u16string name;
    bool output = false;
    bool rendered = false, zero = false, many = false; // registered pins only
    std::vector<std::u16string> types;
};

// The mapper's enumeration gives clsid and name; ReadRegistration looks up the rest by clsid. What
// the registry lacks keeps its default here.
struct FilterRecord {
    CLSID clsid{};
    std::u16string name;
    DWORD merit = MERIT_NORMAL;
    std::u16string module;
    std::vector<PinRecord> pins;
};

using graphfile::GuidText;
using graphfile::Utf16;
using graphfile::Utf8;

// An open registry key, closed with the object.
class Key {
public:
    Key(HKEY parent, const std::u16string& path)
    {
        // A key that cannot be opened acts as an empty one: Subkeys returns no names and Dword
        // returns its fallback. Callers therefore read optional keys without checking first.
        if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key()
    {
        if (key_) RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

    std::vector<std::u16string> Subkeys() const
    {
        std::vector<std::u16string> names;
        for (DWORD i = 0; key_; ++i) {
            WCHAR name[256];
            // In and out value: the buffer's room on entry, the name's length without its
            // terminator on return. It must be set again for each name, or a short name would
            // shrink the room for the next.
            DWORD length = 256;
            // The end of the list and a real error both stop the loop, and the names read so far
            // are returned.
            if (RegEnumKeyExW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }

    DWORD Dword(const char16_t* name, DWORD fallback) const
    {
        // size tells the call how much room value has. A value that is missing, too long for a
        // DWORD or of another type gives the fallback.
        DWORD value = 0, type = 0, size = sizeof value;
        if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                         ERROR_SUCCESS ||
            type != REG_DWORD)
            return fallback;
        return value;
    }

private:
    HKEY key_ = nullptr;
};

// "Video/RGB565"; GUID_NULL, which the mapper matches with any type, is "any".
std::u16string TypeText(REFGUID major, REFGUID subtype)
{
    auto name = [](REFGUID guid) { return guid == GUID_NULL ? std::u16string(u"any") : mediatype::GuidName(guid); };
    return name(major) + u"/" + name(subtype);
}

// The types under Pins\{pin}\Types, in the registry's order.
std::vector<std::u16string> RegisteredTypes(const Key& pin)
{
    std::vector<std::u16string> types;
    Key all(pin.get(), u"Types");
    for (const std::u16string& majorText : all.Subkeys()) {
        Key major(all.get(), majorText);
        GUID majorGuid{}, subGuid{};
        // A subkey whose name is not a GUID is skipped with what lies under it. A major type
        // without subtype subkeys adds no entry.
        if (FAILED(CLSIDFromString(majorText.c_str(), &majorGuid))) continue;
        for (const std::u16string& subText : major.Subkeys())
            if (SUCCEEDED(CLSIDFromString(subText.c_str(), &subGuid))) types.push_back(TypeText(majorGuid, subGuid));
    }
    return types;
}

// Needs filter.clsid to be set. Missing keys are no error: the filter is then listed with normal
// merit, no module or no pins.
void ReadRegistration(FilterRecord& filter)
{
    const std::u16string classPath = u"CLSID\\" + Utf16(GuidText(filter.clsid));
    Key classKey(HKEY_CLASSES_ROOT, classPath);
    filter.merit = classKey.Dword(u"Merit", MERIT_NORMAL);
    WCHAR module[1024] = {};
    // The null value name asks for the key's default value, which holds the module's path. On
    // failure module stays empty, and PrintFilter then says that none is registered.
    if (SUCCEEDED(RegistryGetString(HKEY_CLASSES_ROOT, (classPath + u"\\InprocServer32").c_str(), nullptr,
                                    module, 1024)))
        filter.module = module;
    Key pins(classKey.get(), u"Pins");
    for (const std::u16string& name : pins.Subkeys()) {
        Key pin(pins.get(), name);
        PinRecord record;
        record.name = name;
        // 1 is PINDIR_OUTPUT; a pin without a Direction value counts as an input.
        record.output = pin.Dword(u"Direction", 0) == 1;
        record.rendered = pin.Dword(u"IsRendered", 0) != 0;
        record.zero = pin.Dword(u"AllowedZero", 0) != 0;
        record.many = pin.Dword(u"AllowedMany", 0) != 0;
        record.types = RegisteredTypes(pin);
        filter.pins.push_back(std::move(record));
    }
}

// Every filter the mapper lists, without conditions.
HRESULT ReadRegisteredFilters(std::vector<FilterRecord>& filters)
{
    IFilterMapper* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                  reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    IEnumRegFilters* list = nullptr;
    // Each argument switches one condition off: a merit floor of 0 also lets through
    // MERIT_DO_NOT_USE filters, FALSE asks for no pins or rendering, and GUID_NULL stands for any
    // type.
    hr = mapper->EnumMatchingFilters(&list, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL, GUID_NULL);
    // Released before the result is checked, so that the failure path needs no release of its own;
    // the enumerator holds what it needs.
    mapper->Release();
    if (FAILED(hr)) return hr;
    REGFILTER* entry = nullptr;
    while (list->Next(1, &entry, nullptr) == S_OK && entry) {
        FilterRecord record;
        record.clsid = entry->Clsid;
        record.name = entry->Name ? entry->Name : u"";
        // The name was copied into the record above, because it may not be read once entry is
        // freed. Clearing entry keeps the loop's test from seeing the old pointer.
        CoTaskMemFree(entry);
        entry = nullptr;
        ReadRegistration(record);
        filters.push_back(std::move(record));
    }
    list->Release();
    return S_OK;
}

// Frees a media type that an enumerator handed over. The format block and pUnk go first, because
// their pointers are read from the structure itself.
void FreeMediaType(AM_MEDIA_TYPE* mt)
{
    if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
    if (mt->pUnk) mt->pUnk->Release();
    CoTaskMemFree(mt);
}

PinRecord InstancePin(IPin* pin)
{
    PinRecord record;
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        record.name = info.achName;
        // QueryPinInfo adds a reference to the filter it returns; without this release the
        // instance would outlive ReadInstancePins.
        if (info.pFilter) info.pFilter->Release();
        record.output = info.dir == PINDIR_OUTPUT;
    }
    IEnumMediaTypes* types = nullptr;
    // A pin that offers no enumerator is still reported, with its name and direction and an empty
    // type list.
    if (pin->EnumMediaTypes(&types) != S_OK || !types) return record;
    AM_MEDIA_TYPE* mt = nullptr;
    while (types->Next(1, &mt, nullptr) == S_OK && mt) {
        record.types.push_back(mediatype::DescribeMediaType(*mt));
        FreeMediaType(mt);
        mt = nullptr;
    }
    types->Release();
    return record;
}

// The pins an instance of clsid offers; the instance is released before return.
HRESULT ReadInstancePins(REFCLSID clsid, std::vector<PinRecord>& pins)
{
    IBaseFilter* filter = nullptr;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    if (FAILED(hr)) return hr;
    IEnumPins* all = nullptr;
    // This result becomes the function's own, so ShowOne reports a failure here just as it does a
    // failed creation.
    hr = filter->EnumPins(&all);
    if (SUCCEEDED(hr) && all) {
        IPin* pin = nullptr;
        while (all->Next(1, &pin, nullptr) == S_OK && pin) {
            pins.push_back(InstancePin(pin));
            // Next gave this loop a reference to the pin. InstancePin keeps only copied text, so
            // the pin can go at once.
            pin->Release();
            pin = nullptr;
        }
        all->Release();
    }
    filter->Release();
    return hr;
}

// --- Output ----------------------------------------------------------------------------

std::string MeritText(DWORD merit)
{
    // Only exact values get a name: 0x00600000 prints as "0x00600000 (normal)", while 0x00600001
    // prints as the number alone.
    struct Named {
        DWORD value;
        const char* name;
    } static const kNames[] = {{MERIT_PREFERRED, "preferred"},         {MERIT_NORMAL, "normal"},
                               {MERIT_UNLIKELY, "unlikely"},           {MERIT_DO_NOT_USE, "do not use"},
                               {MERIT_SW_COMPRESSOR, "sw compressor"}, {MERIT_HW_COMPRESSOR, "hw compressor"}};
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(merit));
    for (const Named& n : kNames)
        if (n.value == merit) return std::string(hex) + " (" + n.name + ")";
    return hex;
}

std::string PinFlags(const PinRecord& pin, bool registered)
{
    // For example "out, many". An instance's pins get the direction alone, as their flags were not
    // read.
    std::string text = pin.output ? "out" : "in";
    if (registered && pin.rendered) text += ", rendered";
    if (registered && pin.zero) text += ", may be absent";
    if (registered && pin.many) text += ", many";
    return text;
}

void PrintPins(const std::vector<PinRecord>& pins, bool registered)
{
    for (const PinRecord& pin : pins) {
        std::printf("  pin \"%s\" (%s)\n", Utf8(pin.name).c_str(), PinFlags(pin, registered).c_str());
        if (pin.types.empty()) std::printf("      (no media types)\n");
        for (const std::u16string& type : pin.types) std::printf("      %s\n", Utf8(type).c_str());
    }
}

void PrintFilter(const FilterRecord& filter)
{
    std::printf("%s\n", Utf8(filter.name).c_str());
    std::printf("  class   %s\n", GuidText(filter.clsid).c_str());
    std::printf("  merit   %s\n", MeritText(filter.merit).c_str());
    std::printf("  module  %s\n", filter.module.empty() ? "(none registered)" : Utf8(filter.module).c_str());
    PrintPins(filter.pins, true);
}

ordered_json PinsJson(const std::vector<PinRecord>& pins, bool registered)
{
    // Made an array explicitly, since a default JSON value without entries would print as null and
    // not as [].
    ordered_json list = ordered_json::array();
    for (const PinRecord& pin : pins) {
        ordered_json p;
        p["name"] = Utf8(pin.name);
        p["direction"] = pin.output ? "output" : "input";
        if (registered) {
            p["rendered"] = pin.rendered;
            p["allowedZero"] = pin.zero;
            p["allowedMany"] = pin.many;
        }
        p["mediaTypes"] = ordered_json::array();
        for (const std::u16string& type : pin.types) p["mediaTypes"].push_back(Utf8(type));
        list.push_back(std::move(p));
    }
    return list;
}

ordered_json FilterJson(const FilterRecord& filter)
{
    ordered_json f;
    f["name"] = Utf8(filter.name);
    f["clsid"] = GuidText(filter.clsid);
    // A plain number here, without the hex and name of the text output: normal merit is 6291456.
    f["merit"] = filter.merit;
    f["module"] = Utf8(filter.module);
    f["pins"] = PinsJson(filter.pins, true);
    return f;
}

// The filter that name names: its registered name (exactly, else without
// regard to case) or its class identifier text.
const FilterRecord* FindFilter(const std::vector<FilterRecord>& filters, const std::u16string& name)
{
    CLSID clsid{};
    const bool isClass = SUCCEEDED(CLSIDFromString(name.c_str(), &clsid));
    // A full pass for exact matches comes first, so that "Null" finds that filter even if "NULL"
    // is listed before it. Among equal names the first in the mapper's order wins. The pointer
    // returned points into filters and holds only while that vector is unchanged.
    for (const FilterRecord& f : filters)
        if (f.name == name || (isClass && f.clsid == clsid)) return &f;
    for (const FilterRecord& f : filters)
        if (lstrcmpiW(f.name.c_str(), name.c_str()) == 0) return &f;
    return nullptr;
}

int ShowOne(const FilterRecord& filter, bool json)
{
    std::vector<PinRecord> pins;
    // Read before anything is printed, but a failure does not hide the registration: that is shown
    // either way, and the exit code becomes 1.
    const HRESULT hr = ReadInstancePins(filter.clsid, pins);
    if (json) {
        ordered_json f = FilterJson(filter);
        // A reader of the JSON finds exactly one of these two keys and can tell by it whether the
        // pins were read.
        if (SUCCEEDED(hr)) f["instancePins"] = PinsJson(pins, false);
        else f["instanceError"] = hr;
        std::printf("%s\n", f.dump(2).c_str());
    } else {
        PrintFilter(filter);
        if (SUCCEEDED(hr)) {
            std::printf("An instance offers:\n");
            PrintPins(pins, false);
        }
    }
    // Goes to standard error, so the JSON on standard output stays parseable.
    if (FAILED(hr))
        std::fprintf(stderr, "corvane-cli: an instance of \"%s\" could not be made (0x%08X)\n",
                     Utf8(filter.name).c_str(), static_cast<unsigned>(hr));
    return FAILED(hr) ? 1 : 0;
}

int ListFilters(const std::string& name, bool json)
{
    // Declared first and so destroyed last, on each return path: COM stays up while the functions
    // below use its objects.
    ComSession com;
    if (FAILED(com.Status())) {
        std::fprintf(stderr, "corvane-cli: COM did not start (0x%08X)\n", static_cast<unsigned>(com.Status()));
        return 1;
    }
    // Comes before the mapper is read, so that filters it registers are already in this listing,
    // and after COM has started.
    corvane::EnsureCompanionFilters();
    std::vector<FilterRecord> filters;
    if (HRESULT hr = ReadRegisteredFilters(filters); FAILED(hr)) {
        std::fprintf(stderr, "corvane-cli: the filter mapper could not be read (0x%08X)\n",
                     static_cast<unsigned>(hr));
        return 1;
    }
    if (!name.empty()) {
        const FilterRecord* filter = FindFilter(filters, Utf16(name));
        if (!filter) {
            std::fprintf(stderr, "corvane-cli: no registered filter is named \"%s\"\n", name.c_str());
            return 1;
        }
        // filter points into filters, which lives until this function returns.
        return ShowOne(*filter, json);
    }
    if (json) {
        ordered_json list = ordered_json::array();
        for (const FilterRecord& f : filters) list.push_back(FilterJson(f));
        std::printf("%s\n", list.dump(2).c_str());
        return 0;
    }
    for (size_t i = 0; i < filters.size(); ++i) {
        if (i) std::printf("\n");
        PrintFilter(filters[i]);
    }
    return 0;
}

} // namespace

void AddFiltersCommand(CLI::App& app, CommandContext& context)
{
    struct Options {
        std::string name;
        bool json = false;
    };
    // Shared with the callback, which runs during parsing, after this function has returned;
    // context is held by reference and must live until then.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "filters", "List the registered filters with merit, class, module and pins; with NAME, one filter and "
                   "the pins an instance offers. Exit 1 when NAME is not registered or cannot be made.");
    // Not marked as required: without NAME the string stays empty, which ListFilters takes as a
    // request for the whole list.
    command->add_option("NAME", options->name, "a registered filter's name (or class identifier)");
    command->add_flag("--json", options->json, "print JSON instead of text");
    command->callback([options, &context] { context.exitCode = ListFilters(options->name, options->json); });
}

} // namespace cli
