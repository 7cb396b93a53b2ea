// GUIDs as text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", and new GUIDs.
#include "platform/com.h"

#include <cstring>
#include <sys/random.h>

namespace {

constexpr int kGuidChars = 38; // without the terminator

// The 16 bytes of a GUID in text order: Data1..Data3 big end first, then Data4.
void TextOrderBytes(const GUID& g, BYTE out[16])
{
    // The shifts run 24, 16, 8, 0, so 0x6E1D2C3B becomes 6E 1D 2C 3B whatever the byte order of
    // the host.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(g.Data1 >> (24 - 8 * i));
    out[4] = static_cast<BYTE>(g.Data2 >> 8);
    out[5] = static_cast<BYTE>(g.Data2);
    out[6] = static_cast<BYTE>(g.Data3 >> 8);
    out[7] = static_cast<BYTE>(g.Data3);
    std::memcpy(out + 8, g.Data4, 8);
}

// Inverse of TextOrderBytes; parsing and CoCreateGuid both build their result through it.
GUID FromTextOrderBytes(const BYTE b[16])
{
    GUID g;
    // Widened before shifting: a first byte of 0x80 or more would not fit a signed int after a
    // shift by 24.
    g.Data1 = DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
    g.Data2 = static_cast<WORD>(b[4] << 8 | b[5]);
    g.Data3 = static_cast<WORD>(b[6] << 8 | b[7]);
    std::memcpy(g.Data4, b + 8, 8);
    return g;
}

int HexValue(OLECHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The positions of the dashes in the braced form.
bool IsDashPosition(int i)
{
    return i == 9 || i == 14 || i == 19 || i == 24;
}

// Writes 39 characters including the terminator and checks no size, so callers must provide
// CHARS_IN_GUID characters.
void FormatGuid(const GUID& g, OLECHAR* out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    BYTE bytes[16];
    TextOrderBytes(g, bytes);
    int b = 0;
    out[0] = u'{';
    // A pass writes either one dash or both digits of a byte. The 36 places between the braces
    // hold 4 dashes and 32 digits, which uses up the 16 bytes exactly.
    for (int i = 1; i < kGuidChars - 1; ++i) {
        if (IsDashPosition(i)) {
            out[i] = u'-';
            continue;
        }
        out[i] = static_cast<OLECHAR>(kHex[bytes[b] >> 4]);
        // The extra step of i cannot land on a dash, because each group has an even number of
        // digits.
        out[++i] = static_cast<OLECHAR>(kHex[bytes[b++] & 0xF]);
    }
    out[kGuidChars - 1] = u'}';
    out[kGuidChars] = 0;
}

// Accepts exactly the braced form, with digits in either case. g is written only after the whole
// text has matched.
bool ParseGuid(LPCOLESTR text, GUID& g)
{
    BYTE bytes[16];
    int b = 0;
    for (int i = 0; i < kGuidChars; ++i) {
        const OLECHAR c = text[i]; // stops at the terminator: it matches nothing below
        if (i == 0 || i == kGuidChars - 1) {
            if (c != (i == 0 ? u'{' : u'}')) return false;
        } else if (IsDashPosition(i)) {
            if (c != u'-') return false;
        } else {
            const int high = HexValue(c);
            // The next character is read only after a valid digit, so the scan cannot run past the
            // terminator of a short string.
            const int low = high < 0 ? -1 : HexValue(text[++i]);
            if (low < 0) return false;
            bytes[b++] = static_cast<BYTE>(high << 4 | low);
        }
    }
    // Refuses trailing text; this index is reached only when 38 characters have matched.
    if (text[kGuidChars] != 0) return false;
    g = FromTextOrderBytes(bytes);
    return true;
}

// badText is the code for malformed text, which lets the CLSID and IID functions differ. Once out
// is known to be valid, a failure leaves GUID_NULL in it.
HRESULT GuidFromString(LPCOLESTR text, GUID* out, HRESULT badText)
{
    if (!out) return E_INVALIDARG;
    *out = GUID_NULL;
    if (!text) return E_INVALIDARG;
    GUID parsed;
    if (!ParseGuid(text, parsed)) return badText;
    *out = parsed;
    return S_OK;
}

// On success the caller owns the string and frees it with CoTaskMemFree.
HRESULT GuidToTaskString(const GUID& g, LPOLESTR* out)
{
    if (!out) return E_INVALIDARG;
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc(CHARS_IN_GUID * sizeof(OLECHAR)));
    if (!*out) return E_OUTOFMEMORY;
    FormatGuid(g, *out);
    return S_OK;
}

} // namespace

PLATFORM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    // A short buffer is left untouched; there is no truncated form.
    if (!lpsz || cchMax < CHARS_IN_GUID) return 0;
    FormatGuid(rguid, lpsz);
    return CHARS_IN_GUID;
}

PLATFORM_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz)
{
    return GuidToTaskString(rclsid, lplpsz);
}
PLATFORM_API HRESULT StringFromIID(REFIID riid, LPOLESTR* lplpsz)
{
    return GuidToTaskString(riid, lplpsz);
}

PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    return GuidFromString(lpsz, pclsid, CO_E_CLASSSTRING);
}

PLATFORM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid)
{
    return GuidFromString(lpsz, lpiid, CO_E_IIDSTRING);
}

PLATFORM_API HRESULT CoCreateGuid(GUID* pguid)
{
    if (!pguid) return E_INVALIDARG;
    BYTE bytes[16];
    // A partial read is a failure too, since the rest of the array would be uninitialised.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return E_FAIL;
    // Bytes 6 and 8 open the third and fourth groups of the text. A random 0xFF becomes 0x4F in
    // the first and 0xBF in the second.
    bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80); // the standard variant
    *pguid = FromTextOrderBytes(bytes);
    return S_OK;
}
