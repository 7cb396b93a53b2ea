// The record's small conversions: UTF-8 and UTF-16, GUID text, media types.
#include <graphfile/graph_record.h>

#include <platform/com.h>
#include <platform/text.h>

#include <cstring>
#include <mediatype/media_type_text.h>

namespace graphfile {

// Compares ids exactly and in order, so the first of two pins sharing an id wins. The pointer goes
// into pins and is good only until that vector changes.
const PinRecord* FilterRecord::FindPin(const std::string& pinId) const
{
    for (const PinRecord& pin : pins)
        if (pin.id == pinId) return &pin;
    return nullptr;
}

std::string Utf8(const std::u16string& text)
{
    // A zero length is an error to the conversion call, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures. Passing the length rather than -1 keeps embedded zeros and
    // counts no terminator; a result of 0 means failure and ends as an empty string.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::u16string Utf16(const std::string& text)
{
    if (text.empty()) return {};
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(units > 0 ? units : 0), u'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), units);
    return out;
}

std::string GuidText(REFGUID guid)
{
    // CHARS_IN_GUID counts the terminator, which is why ParseGuid expects one character less.
    WCHAR text[CHARS_IN_GUID] = {};
    StringFromGUID2(guid, text, CHARS_IN_GUID);
    return Utf8(text);
}

bool ParseGuid(const std::string& text, GUID* guid)
{
    // CLSIDFromString also accepts program ids, so the braced shape is checked first. The size
    // test comes first and keeps front() and back() off an empty string.
    if (text.size() != CHARS_IN_GUID - 1 || text.front() != '{' || text.back() != '}') return false;
    std::u16string wide = Utf16(text);
    return SUCCEEDED(CLSIDFromString(wide.c_str(), guid));
}

AM_MEDIA_TYPE MediaTypeView(const MediaTypeRecord& record)
{
    AM_MEDIA_TYPE mt{};
    mt.majortype = record.majortype;
    mt.subtype = record.subtype;
    mt.formattype = record.formattype;
    mt.bFixedSizeSamples = record.fixedSize;
    mt.bTemporalCompression = record.temporalCompression;
    mt.lSampleSize = record.sampleSize;
    mt.cbFormat = ULONG(record.format.size());
    // The cast only fits the field's type. The block still belongs to record, so this view must
    // never go to FreeMediaType.
    mt.pbFormat = record.format.empty() ? nullptr : const_cast<BYTE*>(record.format.data());
    return mt;
}

MediaTypeRecord RecordMediaType(const AM_MEDIA_TYPE& mt)
{
    MediaTypeRecord record;
    record.majortype = mt.majortype;
    record.subtype = mt.subtype;
    record.formattype = mt.formattype;
    record.fixedSize = mt.bFixedSizeSamples != FALSE;
    record.temporalCompression = mt.bTemporalCompression != FALSE;
    record.sampleSize = mt.lSampleSize;
    // Both the pointer and the length must be set; otherwise the format stays empty.
    if (mt.pbFormat && mt.cbFormat) record.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    record.text = Printable(Utf8(mediatype::DescribeMediaType(mt)));
    return record;
}

std::string Printable(const std::string& text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole; 0x1B becomes \x1b.
        // The unsigned type matters, as a negative char would fail this test and index outside
        // kDigits.
        if (c >= 0x20 && c != 0x7F) {
            out += char(c);
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

bool SameMediaType(const MediaTypeRecord& a, const MediaTypeRecord& b)
{
    // The sample size, the two flags and the text are not compared.
    return IsEqualGUID(a.majortype, b.majortype) && IsEqualGUID(a.subtype, b.subtype) &&
           IsEqualGUID(a.formattype, b.formattype) && a.format == b.format;
}

std::string FilterLabel(const GraphRecord& graph, size_t filter)
{
    if (filter >= graph.filters.size()) return "filter #" + std::to_string(filter);
    return "filter '" + graph.filters[filter].name + "'";
}

std::string PinLabel(const GraphRecord& graph, const PinRef& pin)
{
    // An index past the end prints as its number: filter 7 with pin In gives '#7'.'In'.
    std::string filter = pin.filter < graph.filters.size() ? graph.filters[pin.filter].name : "#" + std::to_string(pin.filter);
    return "'" + filter + "'.'" + pin.pin + "'";
}

} // namespace graphfile
