// Reading in-memory dialog templates (DLGTEMPLATE with its items, winuser.h).
//
// Layout: the fixed header; three WORD arrays (menu, class, title: 0x0000
// none, 0xFFFF and an ordinal, or a terminated UTF-16 string); with DS_SETFONT
// a point size and a face name; then cdit items, each on a DWORD boundary
// from the start of the template: the fixed DLGITEMTEMPLATE, a class array
// (0xFFFF and an atom: 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, or
// a string), a title array, and a WORD count of creation bytes that follow.
// Every read is bounds-checked: a template that ends early is refused.
#pragma once

#include <platform/winuser.h>

#include <string>
#include <vector>

namespace platform::ui {

struct DialogItemInfo {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    std::u16string className;  // the atom's class name when given by atom
    std::u16string text;
    std::vector<uint8_t> creationData;
};

struct DialogTemplateInfo {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string className;  // empty: the standard dialog class
    std::u16string title;
    bool hasFont = false;
    WORD pointSize = 0;
    std::u16string face;
    std::vector<DialogItemInfo> items;
};

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplateInfo* out);

}  // namespace platform::ui
