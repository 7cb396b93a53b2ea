// Resources of a module: strings, menus, menu bars, dialog templates and
// icons, registered with the platform under the module's instance handle and
// found by number, as the device finds them in a module's resource section.
//
// A program registers its data tables once at start-up (before it creates
// windows), for instance:
//
//   PlatformRegisterString(inst, 1, u"corvane");
//   PlatformRegisterMenu(inst, 102, kGraphMenu, std::size(kGraphMenu));
//   PlatformRegisterResource(inst, RT_RCDATA, 102, kMenuBar102, sizeof kMenuBar102);
//   PlatformRegisterResource(inst, RT_DIALOG, 129, tmpl.data(), tmpl.size());
//
// Data is copied; the caller's tables may go away. Registering the same
// (instance, type, id) again replaces the entry. Safe from any thread.
//
// Formats by type:
//   RT_STRING  UTF-16 text, size in bytes, no terminator needed.
//   RT_MENU    an array of PLATFORM_MENU_ENTRY (size in bytes): an entry with
//              MF_POPUP opens a submenu, whose items follow up to the entry
//              whose flags are exactly MF_END; the top level ends with the array.
//   RT_RCDATA  a menu-bar record for SHCreateMenuBar, 16-bit words: menu number,
//              button count, then per button: image index (0xFFFE none),
//              command, state (TBSTATE_ENABLED 4), style (TBSTYLE_AUTOSIZE 0x10,
//              | TBSTYLE_DROPDOWN 0x08), label string number, 0, submenu index
//              (0xFFFF none).
//   RT_DIALOG  a DLGTEMPLATE in memory (winuser.h), items in dialog units.
//   RT_ICON    a PLATFORM_ICON_IMAGE header followed by width*height pixels
//              0x00RRGGBB (0xFF000000 bits set = transparent).
#pragma once

#include <platform/winuser.h>

#include <vector>

DECLARE_HANDLE(HRSRC);
using HGLOBAL = HANDLE;

#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

// Menu-bar button states and styles (the toolbar values the records use).
#define TBSTATE_ENABLED 0x04
#define TBSTYLE_BUTTON 0x00
#define TBSTYLE_DROPDOWN 0x08
#define TBSTYLE_AUTOSIZE 0x10

struct PLATFORM_MENU_ENTRY {
    UINT flags;   // MF_STRING, MF_GRAYED, MF_SEPARATOR, MF_POPUP, or MF_END to close a submenu
    UINT id;      // command; unused for popups, separators and MF_END
    LPCWSTR text; // NULL for separators and MF_END
};

struct PLATFORM_ICON_IMAGE {
    DWORD width;
    DWORD height;
};

// Registers a copy of data under (instance, type, id). type is one of the RT_
// values. FALSE (ERROR_INVALID_PARAMETER) for a null data pointer or a type
// whose data is malformed (a menu whose popups do not close, a dialog
// template too short for its items).
PLATFORM_API BOOL PlatformRegisterResource(HINSTANCE instance, LPCWSTR type, UINT id, const void* data, size_t size);
PLATFORM_API BOOL PlatformRegisterString(HINSTANCE instance, UINT id, LPCWSTR text);
PLATFORM_API BOOL PlatformRegisterMenu(HINSTANCE instance, UINT id, const PLATFORM_MENU_ENTRY* entries, size_t count);
// Forgets every resource of the instance (a module being unloaded; tests).
PLATFORM_API void PlatformUnregisterResources(HINSTANCE instance);

// The published look-up: FindResourceW gives a handle, LoadResource and
// LockResource the data (owned by the platform, valid until the resource is
// replaced or unregistered), SizeofResource its size in bytes.
PLATFORM_API HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type);
PLATFORM_API HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
PLATFORM_API LPVOID LockResource(HGLOBAL data);
PLATFORM_API DWORD SizeofResource(HINSTANCE instance, HRSRC resource);

// Builds a dialog template in memory, in dialog units, for
// PlatformRegisterResource(RT_DIALOG) or DialogBoxIndirectParamW:
//
//   PlatformDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 156, 124, u"Select", 8, u"MS Shell Dlg");
//   t.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 142, 8, 1003, 0x0082, u"Static");
//   PlatformRegisterResource(inst, RT_DIALOG, 129, t.Data(), t.Size());
class PlatformDialogTemplate {
public:
    // A face name adds DS_SETFONT with the point size.
    PlatformDialogTemplate(DWORD style, short x, short y, short cx, short cy, LPCWSTR title, WORD points = 0,
                           LPCWSTR face = nullptr)
    {
        if (face) style |= DS_SETFONT;
        Dword(style);
        Dword(0);
        words_.push_back(0);  // item count, kept up to date
        for (short v : {x, y, cx, cy}) words_.push_back(WORD(v));
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the standard dialog class
        Text(title);
        if (face) {
            words_.push_back(points);
            Text(face);
        }
    }
    // classAtom: 0x80 button, 0x81 edit, 0x82 static, 0x83 list box.
    void AddItem(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, LPCWSTR text)
    {
        Begin(style, x, y, cx, cy, id);
        words_.push_back(0xFFFF);
        words_.push_back(classAtom);
        End(text);
    }
    void AddItem(DWORD style, short x, short y, short cx, short cy, WORD id, LPCWSTR className, LPCWSTR text)
    {
        Begin(style, x, y, cx, cy, id);
        Text(className);
        End(text);
    }
    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
    size_t Size() const { return words_.size() * sizeof(WORD); }

private:
    void Dword(DWORD v)
    {
        words_.push_back(WORD(v & 0xFFFF));
        words_.push_back(WORD(v >> 16));
    }
    void Text(LPCWSTR s)
    {
        for (; s && *s; ++s) words_.push_back(WORD(*s));
        words_.push_back(0);
    }
    void Begin(DWORD style, short x, short y, short cx, short cy, WORD id)
    {
        if (words_.size() % 2) words_.push_back(0);  // items start on a DWORD boundary
        Dword(style);
        Dword(0);
        for (short v : {x, y, cx, cy}) words_.push_back(WORD(v));
        words_.push_back(id);
    }
    void End(LPCWSTR text)
    {
        Text(text);
        words_.push_back(0);  // no creation data
        ++words_[4];
    }
    std::vector<WORD> words_;
};
