// Reading dialog templates: the header, its strings and the items, bounded by the resource size.
#include "ui/controls/dialog_template.h"

#include <cstring>
#include <string>

namespace platform::ui {

namespace {

// Turns the raw bytes of a dialog template into a DialogTemplateInfo. Reader moves forward through
// the data and keeps a failure flag that is not cleared again, so ParseDialogTemplate can read a
// whole header or item and check Ok() afterwards. The order of the reads is the layout of the
// template, and skipping one would shift all that follow.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Ok() const { return ok_; }
    size_t Offset() const { return pos_; }

    template <class T>
    T Read()
    {
        T value{};
        // A failed read returns zero and leaves the position where it was.
        if (pos_ + sizeof(T) > size_) {
            ok_ = false;
            return value;
        }
        // Copied bytewise because the position need not be aligned for T.
        std::memcpy(&value, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }

    std::u16string String()
    {
        std::u16string s;
        for (;;) {
            WORD c = Read<WORD>();
            if (!ok_ || c == 0) return s;
            s.push_back(char16_t(c));
        }
    }

    // A menu, class or title array: none, an ordinal, or a string.
    std::u16string NameOrOrdinal(WORD* ordinal)
    {
        *ordinal = 0;
        // The first WORD may already be a character, so the position is put back before the string
        // is read.
        size_t start = pos_;
        WORD first = Read<WORD>();
        if (!ok_ || first == 0) return {};
        if (first == 0xFFFF) {
            *ordinal = Read<WORD>();
            return {};
        }
        pos_ = start;
        return String();
    }

    // Rounds up to a multiple of four: 13 becomes 16, and 16 stays. Going past the end is caught
    // by the next read.
    void AlignDword() { pos_ = (pos_ + 3) & ~size_t(3); }

    void Skip(size_t n)
    {
        if (pos_ + n > size_) ok_ = false;
        else pos_ += n;
    }

    const uint8_t* Here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

std::u16string AtomClass(WORD atom)
{
    switch (atom) {
    case 0x80: return u"BUTTON";
    case 0x81: return u"EDIT";
    case 0x82: return u"STATIC";
    case 0x83: return u"LISTBOX";
    case 0x84: return u"SCROLLBAR";
    case 0x85: return u"COMBOBOX";
    default: {
        // Other atoms become a number sign and decimal digits: 0x8002 gives #32770.
        std::u16string name = u"#";
        for (char c : std::to_string(atom)) name.push_back(char16_t(c));
        return name;
    }
    }
}

}  // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplateInfo* out)
{
    if (!data || !out) return false;
    Reader r(static_cast<const uint8_t*>(data), size);
    DialogTemplateInfo info;
    info.style = r.Read<DWORD>();
    info.exStyle = r.Read<DWORD>();
    WORD count = r.Read<WORD>();
    info.x = r.Read<short>();
    info.y = r.Read<short>();
    info.cx = r.Read<short>();
    info.cy = r.Read<short>();
    WORD ordinal;
    // The value is dropped, but the array must still be read to reach the class.
    r.NameOrOrdinal(&ordinal);  // menus of dialogs are not used on the device
    // An ordinal here leaves the string empty, which for the class means the standard one.
    info.className = r.NameOrOrdinal(&ordinal);
    info.title = r.NameOrOrdinal(&ordinal);
    if (info.style & DS_SETFONT) {
        info.hasFont = true;
        info.pointSize = r.Read<WORD>();
        info.face = r.String();
    }
    for (WORD i = 0; i < count && r.Ok(); ++i) {
        r.AlignDword();
        DialogItemInfo item;
        item.style = r.Read<DWORD>();
        item.exStyle = r.Read<DWORD>();
        item.x = r.Read<short>();
        item.y = r.Read<short>();
        item.cx = r.Read<short>();
        item.cy = r.Read<short>();
        item.id = r.Read<WORD>();
        item.className = r.NameOrOrdinal(&ordinal);
        if (ordinal) item.className = AtomClass(ordinal);
        item.text = r.NameOrOrdinal(&ordinal);
        WORD extra = r.Read<WORD>();
        if (extra && r.Ok()) {
            size_t n = extra;
            // Taken before Skip moves on; the bytes are copied only once Skip has found them
            // within bounds.
            const uint8_t* p = r.Here();
            r.Skip(n);
            if (r.Ok()) item.creationData.assign(p, p + n);
        }
        if (r.Ok()) info.items.push_back(std::move(item));
    }
    // A failed parse leaves *out untouched.
    if (!r.Ok()) return false;
    *out = std::move(info);
    return true;
}

}  // namespace platform::ui
