// Writes the seed corpora of the window system's resource fuzz targets from
// the viewer's real resources: its dialog templates (Select, Filter Info) and
// its menu-bar records with the menus they name, read back from the platform
// as the viewer registers them; plus templates that name classes by string.
//
//   ui_fuzz_seeds DIALOG-CORPUS MENU-BAR-CORPUS
#include <cstdio>
#include <string>
#include <vector>

#include <editing/dialog_templates.h>
#include <editing/select_dialog.h>
#include <platform/shell.h>
#include <resources.h>

#include "exercise_ui.h"

namespace {

int written = 0;

void Write(const std::string& folder, const std::string& name, const void* data, size_t size)
{
    const std::string path = folder + "/" + name + "-" + std::to_string(written++);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

bool Resource(HINSTANCE instance, LPCWSTR type, UINT id, const void** data, size_t* size)
{
    HRSRC r = FindResourceW(instance, MAKEINTRESOURCEW(id), type);
    if (!r) return false;
    *data = LockResource(LoadResource(instance, r));
    *size = SizeofResource(instance, r);
    return *data != nullptr;
}

void WriteDialogs(HINSTANCE instance, const std::string& folder)
{
    for (UINT id : {corvane::kSelectDialogResource, corvane::kFilterInfoDialogResource}) {
        const void* data;
        size_t size;
        if (Resource(instance, RT_DIALOG, id, &data, &size)) Write(folder, "dialog", data, size);
    }
    // Controls of every class the window system has, named by string; and a
    // dialog without font, items given by atom, creation data included.
    PlatformDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 120, 90, u"Classes", 9, u"Tahoma");
    short y = 2;
    for (LPCWSTR cls : {u"BUTTON", u"EDIT", u"STATIC", u"LISTBOX", u"#32770", u"#32768", u"menu_worker",
                        u"Corvane.TopBar", u"#32769"}) {
        t.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 2, y, 60, 10, WORD(100 + y), cls, u"text");
        y += 10;
    }
    Write(folder, "classes", t.Data(), t.Size());
    PlatformDialogTemplate plain(WS_POPUP | WS_VISIBLE, 10, 10, 60, 40, u"");
    plain.AddItem(WS_CHILD | ES_AUTOHSCROLL, 1, 1, 50, 12, 1, 0x0081, u"edit");
    plain.AddItem(WS_CHILD | BS_DEFPUSHBUTTON, 1, 20, 50, 12, IDOK, 0x0080, u"OK");
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(plain.Data()),
                               reinterpret_cast<const uint8_t*>(plain.Data()) + plain.Size());
    bytes.resize(bytes.size() - 2);       // the last item's creation-data count...
    for (uint8_t b : {4, 0, 1, 2, 3, 4})  // ...now 4 bytes of it
        bytes.push_back(b);
    Write(folder, "creation-data", bytes.data(), bytes.size());
}

void WriteMenuBars(HINSTANCE instance, const std::string& folder)
{
    for (UINT id : {corvane::kMenuBarMain, corvane::kMenuBarVideo}) {
        const void* record;
        size_t recordSize;
        if (!Resource(instance, RT_RCDATA, id, &record, &recordSize) || recordSize < 2) continue;
        const UINT menuId = *static_cast<const WORD*>(record);
        const void* menu = nullptr;
        size_t menuSize = 0;
        Resource(instance, RT_MENU, menuId, &menu, &menuSize);
        const auto* entries = static_cast<const PLATFORM_MENU_ENTRY*>(menu);
        const size_t count = menuSize / sizeof(PLATFORM_MENU_ENTRY);
        for (uint8_t flags : {0, SHCMBF_HMENU, SHCMBF_HIDDEN | SHCMBF_COLORBK}) {
            const std::vector<uint8_t> input =
                platform::ui::fuzz::EncodeMenuBar(record, recordSize, flags, entries, count);
            Write(folder, "menubar", input.data(), input.size());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIALOG-CORPUS MENU-BAR-CORPUS\n", argv[0]);
        return 2;
    }
    static int marker;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&marker);
    if (!corvane::RegisterResources(instance) || !corvane::RegisterEditingDialogs(instance)) {
        std::fprintf(stderr, "ui_fuzz_seeds: the viewer's resources were refused\n");
        return 1;
    }
    WriteDialogs(instance, argv[1]);
    WriteMenuBars(instance, argv[2]);
    std::printf("ui_fuzz_seeds: %d inputs\n", written);
    return 0;
}
