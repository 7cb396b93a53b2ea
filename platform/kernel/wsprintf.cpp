// wsprintfW: the device's small formatter, with its 1024-character limit.
#include "kernel/text_convert.h"
#include "platform/text.h"

namespace {

constexpr int kMaxOutput = 1024; // characters, the terminator included

// Collects at most kMaxOutput - 1 characters.
class Output {
public:
    explicit Output(WCHAR* out) : out_(out) {}

    void Put(WCHAR c)
    {
        // Text beyond the limit is dropped while formatting goes on. The buffer's size is not
        // known here; the caller must provide room for the whole result, up to 1024 units.
        if (length_ < kMaxOutput - 1) out_[length_++] = c;
    }
    void Repeat(WCHAR c, int count)
    {
        for (int i = 0; i < count; ++i)
            Put(c);
    }
    int Finish()
    {
        // length_ is at most 1023, so the terminator lands within the 1024 units.
        out_[length_] = 0;
        return length_;
    }

private:
    WCHAR* out_;
    int length_ = 0;
};

enum class Size { Default, Short, Long, Wide64 };

struct Spec {
    bool left = false, zero = false, alternate = false;
    int width = 0;
    // -1 means no precision was given, which differs from an explicit 0.
    int precision = -1;
    Size size = Size::Default;
    WCHAR type = 0;
};

int ReadNumber(const WCHAR*& p)
{
    int value = 0;
    // The bound is tested before each digit, so the value stays at or below 999999 and cannot
    // overflow. Without digits the result is 0, so "%.s" has precision 0.
    while (*p >= u'0' && *p <= u'9' && value < 100000)
        value = value * 10 + (*p++ - u'0');
    return value;
}

// Parses the field after '%'; p is left on the type character.
Spec ParseSpec(const WCHAR*& p)
{
    Spec spec;
    for (;; ++p) {
        if (*p == u'-')
            spec.left = true;
        else if (*p == u'0')
            spec.zero = true;
        else if (*p == u'#')
            spec.alternate = true;
        else
            break;
    }
    spec.width = ReadNumber(p);
    if (*p == u'.') {
        ++p;
        spec.precision = ReadNumber(p);
    }
    if (*p == u'h') {
        spec.size = Size::Short;
        ++p;
    } else if (*p == u'l') {
        spec.size = Size::Long;
        ++p;
    } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
        spec.size = Size::Wide64;
        p += 3;
    }
    spec.type = *p;
    return spec;
}

void PutPadded(Output& out, const Spec& spec, const std::u16string& body)
{
    // Width is only a minimum: a longer body is written whole.
    int pad = spec.width > int(body.size()) ? spec.width - int(body.size()) : 0;
    if (!spec.left) out.Repeat(u' ', pad);
    for (WCHAR c : body)
        out.Put(c);
    if (spec.left) out.Repeat(u' ', pad);
}

void PutNumber(Output& out, const Spec& spec, uint64_t magnitude, bool negative)
{
    bool hex = spec.type == u'x' || spec.type == u'X' || spec.type == u'p';
    const char* digits = spec.type == u'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    std::u16string text;
    // Builds digits from the lowest up, and none at all for 0. The default precision of 1 then
    // supplies the "0", while an explicit precision of 0 leaves it empty.
    for (uint64_t v = magnitude; v; v /= hex ? 16 : 10)
        text.insert(text.begin(), WCHAR(digits[v % (hex ? 16 : 10)]));
    int precision = spec.precision >= 0 ? spec.precision : 1;
    if (int(text.size()) < precision) text.insert(0, size_t(precision - int(text.size())), u'0');
    std::u16string prefix = negative ? u"-" : u"";
    if (spec.alternate && hex && magnitude) prefix = spec.type == u'x' ? u"0x" : u"0X";
    int fill = spec.width - int(text.size() + prefix.size());
    // Zeros go between prefix and digits: -5 with "%05d" has a fill of 3 and gives "-0005". A
    // precision or left alignment turns this off, leaving spaces to PutPadded.
    if (spec.zero && !spec.left && spec.precision < 0 && fill > 0) text.insert(0, size_t(fill), u'0');
    PutPadded(out, spec, prefix + text);
}

// The narrow forms (%S, %hs, %C, %hc) against the wide ones.
bool IsNarrow(const Spec& spec)
{
    // The size letter outranks the case of the type: %s is wide and %S narrow, but %hs is narrow
    // and %lS wide.
    bool upper = spec.type == u'S' || spec.type == u'C';
    return spec.size == Size::Short || (upper && spec.size != Size::Long);
}

void PutString(Output& out, const Spec& spec, va_list& args)
{
    std::u16string text;
    if (IsNarrow(spec)) {
        const char* narrow = va_arg(args, const char*);
        text = narrow ? platform::ToUtf16(narrow) : u"(null)";
    } else {
        const WCHAR* wide = va_arg(args, const WCHAR*);
        text = wide ? wide : u"(null)";
    }
    // Cuts after conversion, so the precision counts UTF-16 units, not bytes of the narrow text.
    // It also applies to the null text: "%.3s" gives "(nu".
    if (spec.precision >= 0 && size_t(spec.precision) < text.size()) text.resize(size_t(spec.precision));
    PutPadded(out, spec, text);
}

void PutChar(Output& out, const Spec& spec, va_list& args)
{
    // Character arguments arrive promoted to int.
    int value = va_arg(args, int);
    WCHAR c = IsNarrow(spec) ? WCHAR(static_cast<unsigned char>(value)) : WCHAR(value);
    PutPadded(out, spec, std::u16string(1, c));
}

// Integers: l is 32 bits (LONG, DWORD), as in the device's data model.
void PutInteger(Output& out, const Spec& spec, va_list& args)
{
    bool is_signed = spec.type == u'd' || spec.type == u'i';
    if (spec.size == Size::Wide64) {
        // The argument must be read at its full width, or the arguments after it would be misread.
        int64_t v = va_arg(args, int64_t);
        bool negative = is_signed && v < 0;
        // Negating as unsigned is defined even for the lowest value, whose magnitude does not fit
        // int64_t.
        PutNumber(out, spec, negative ? 0 - uint64_t(v) : uint64_t(v), negative);
        return;
    }
    int32_t raw = va_arg(args, int32_t);
    // Keeps the low 16 bits: 65535 prints as -1 with %hd and as 65535 with %hu.
    if (spec.size == Size::Short) raw = is_signed ? int16_t(raw) : uint16_t(raw);
    if (is_signed && raw < 0)
        PutNumber(out, spec, 0 - uint64_t(int64_t(raw)), true);
    else
        PutNumber(out, spec, uint32_t(raw), false);
}

void PutPointer(Output& out, Spec spec, va_list& args)
{
    // Two digits per byte, so 16 on a 64-bit host. The set precision also disables the zero flag
    // in PutNumber.
    spec.precision = int(sizeof(void*) * 2);
    spec.alternate = false;
    PutNumber(out, spec, uintptr_t(va_arg(args, void*)), false);
}

// The list is passed by reference so that each helper continues where the last one stopped.
void Format(Output& out, const WCHAR* p, va_list& args)
{
    for (; *p; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        ++p;
        Spec spec = ParseSpec(p);
        switch (spec.type) {
        case u's':
        case u'S':
            PutString(out, spec, args);
            break;
        case u'c':
        case u'C':
            PutChar(out, spec, args);
            break;
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
            PutInteger(out, spec, args);
            break;
        case u'p':
            PutPointer(out, spec, args);
            break;
        case 0:
            return; // a lone '%' at the end
        default:
            // No argument is read here, so the next field still gets its own.
            out.Put(spec.type);
            break; // "%%", and any character with no meaning, is copied
        }
    }
}

} // namespace

PLATFORM_API int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist)
{
    if (!lpOut) return 0;
    Output out(lpOut);
    if (lpFmt) {
        va_list args;
        // Where va_list is an array type, the parameter is really a pointer and cannot bind to
        // va_list&; the copy can. It also leaves the caller's list where it was.
        va_copy(args, arglist);
        Format(out, lpFmt, args);
        va_end(args);
    }
    return out.Finish();
}

PLATFORM_API int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...)
{
    va_list args;
    va_start(args, lpFmt);
    int length = wvsprintfW(lpOut, lpFmt, args);
    va_end(args);
    return length;
}
