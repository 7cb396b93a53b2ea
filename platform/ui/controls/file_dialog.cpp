// GetOpenFileNameW and GetSaveFileNameW: a full-screen dialog on the built-in
// controls. The list shows the parent folder (".."), the folders ("[name]")
// and the files of the current folder that match the chosen type; a tap on a
// file puts its name in the name box, a double tap on a folder opens it and
// on a file takes it. Paths are the host's (slash-separated).
#include "ui/window/text.h"

#include <platform/commdlg.h>
#include <platform/resources.h>
#include <platform/shell.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace platform::ui;

namespace {

// Runs a modal file picker and writes the chosen path back into the OPENFILENAMEW it was given.
// Run checks that record, keeps the state in a FileDialog on its own stack and builds the template
// in memory; Init ties the state to the window, where FileProc finds it for later messages. List
// fills the entries and the list box together, Open changes the folder and lists again, and Accept
// decides whether the name ends the dialog. The ids below link the template's items to the code
// that places and reads them.
enum : WORD { kFolderLabel = 100, kList = 101, kTypes = 102, kName = 103, kTypeLabel = 104, kNameLabel = 105 };

// Kept for each thread and cleared when Run starts, so it tells about that thread's latest dialog.
thread_local DWORD g_error = 0;

struct FileType {
    std::u16string name;
    std::vector<std::u16string> patterns;
};

struct Entry {
    // The bare name; the brackets around folders exist only in the list box.
    std::u16string name;
    bool folder;
};

struct FileDialog {
    // Belongs to the calling program and receives the results in Accept.
    OPENFILENAMEW* ofn;
    bool save;
    fs::path folder;
    std::vector<FileType> types;
    // An index into types, meaningful only while types is not empty.
    size_t type = 0;
    std::vector<Entry> entries;
};

// Folds the letters A to Z only; other characters must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool Match(const char16_t* p, const char16_t* s)
{
    for (; *p; ++p, ++s) {
        if (*p == u'*') {
            for (const char16_t* t = s;; ++t) {
                // Tried before the end test, so that a star can also stand for nothing at the end
                // of the name.
                if (Match(p + 1, t)) return true;
                if (!*t) return false;
            }
        }
        if (!*s || (*p != u'?' && Lower(*p) != Lower(*s))) return false;
    }
    return !*s;
}

// Reads pairs of terminated strings, a label and its patterns, until an empty string. The label
// Text with *.txt;*.log gives one type with two patterns, and a null filter gives no types.
std::vector<FileType> ParseFilter(LPCWSTR filter)
{
    std::vector<FileType> types;
    while (filter && *filter) {
        FileType t;
        t.name = filter;
        filter += t.name.size() + 1;
        // A label without patterns after it ends the list and is dropped.
        if (!*filter) break;
        std::u16string patterns = filter;
        filter += patterns.size() + 1;
        size_t start = 0;
        while (start <= patterns.size()) {
            size_t end = patterns.find(u';', start);
            if (end == std::u16string::npos) end = patterns.size();
            // Empty pieces, as between two semicolons, are left out.
            if (end > start) t.patterns.push_back(patterns.substr(start, end - start));
            start = end + 1;
        }
        types.push_back(std::move(t));
    }
    return types;
}

bool Matches(const FileDialog& d, const std::u16string& name)
{
    if (d.types.empty()) return true;
    // The pattern *.* is taken as all files, since Match would insist on a dot in the name.
    for (const auto& p : d.types[d.type].patterns)
        if (p == u"*.*" || Match(p.c_str(), name.c_str())) return true;
    return false;
}

void List(HWND dialog, FileDialog& d)
{
    d.entries.clear();
    std::vector<Entry> folders, files;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no items instead of
    // throwing.
    for (const auto& item : fs::directory_iterator(d.folder, fs::directory_options::skip_permission_denied, ec)) {
        std::u16string name = FromUtf8(item.path().filename().string());
        if (name.empty() || name[0] == u'.') continue;
        // An item that cannot be examined counts as a file, and is then subject to the patterns.
        std::error_code e2;
        if (item.is_directory(e2)) folders.push_back(Entry{name, true});
        else if (Matches(d, name)) files.push_back(Entry{name, false});
    }
    auto byName = [](const Entry& a, const Entry& b) { return CompareNoCase(a.name, b.name) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // Put in before the sorted names so that it stays on top; the root has no way up.
    if (d.folder.has_parent_path() && d.folder != d.folder.root_path()) d.entries.push_back(Entry{u"..", true});
    d.entries.insert(d.entries.end(), folders.begin(), folders.end());
    d.entries.insert(d.entries.end(), files.begin(), files.end());
    HWND list = GetDlgItem(dialog, kList);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < d.entries.size(); ++i) {
        const Entry& e = d.entries[i];
        std::u16string label = e.folder && e.name != u".." ? u"[" + e.name + u"]" : e.name;
        LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, LPARAM(label.c_str()));
        // The row carries its index into entries, so a selection can be traced back without
        // parsing the label.
        SendMessageW(list, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    SetDlgItemTextW(dialog, kFolderLabel, FromUtf8(d.folder.string()).c_str());
}

void Open(HWND dialog, FileDialog& d, const fs::path& folder)
{
    std::error_code ec;
    // Resolves the dots, so that going to .. from /a/b gives /a as the new folder.
    fs::path target = fs::weakly_canonical(folder, ec);
    // On failure the current folder and its list stay as they are.
    if (ec || !fs::is_directory(target, ec)) return;
    d.folder = target;
    List(dialog, d);
}

// The pointer goes into entries and is good only until List runs again.
const Entry* Selected(HWND dialog, const FileDialog& d)
{
    LRESULT sel = SendDlgItemMessageW(dialog, kList, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR) return nullptr;
    size_t i = size_t(SendDlgItemMessageW(dialog, kList, LB_GETITEMDATA, WPARAM(sel), 0));
    // An error answer turns into a huge index and fails the bound, giving null.
    return i < d.entries.size() ? &d.entries[i] : nullptr;
}

// Says that a path does not fit: length characters where limit fit. A path
// that is cut or dropped without a word would look like the wrong file.
void TooLong(HWND dialog, size_t length, size_t limit)
{
    std::string text = "The path is too long: " + std::to_string(length) + " characters, and at most " +
                       std::to_string(limit) + " fit.";
    WCHAR caption[64];
    GetWindowTextW(dialog, caption, int(std::size(caption)));
    MessageBoxW(dialog, FromUtf8(text).c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

// Takes the name in the box (or the chosen folder); true when the dialog ends.
bool Accept(HWND dialog, FileDialog& d)
{
    WCHAR buffer[MAX_PATH * 2];
    HWND box = GetDlgItem(dialog, kName);
    // Checked before reading, because a cut name would pass for a different file.
    if (size_t typed = size_t(GetWindowTextLengthW(box)); typed >= std::size(buffer)) {
        TooLong(dialog, typed, std::size(buffer) - 1);
        return false;
    }
    GetWindowTextW(box, buffer, int(std::size(buffer)));
    std::u16string name = buffer;
    if (name.empty()) {
        const Entry* e = Selected(dialog, d);
        // With an empty box, the button opens the selected folder; a selected file has already put
        // its name in the box.
        if (e && e->folder) Open(dialog, d, d.folder / ToUtf8(e->name));
        return false;
    }
    fs::path path = fs::path(ToUtf8(name));
    if (path.is_relative()) path = d.folder / path;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        // Cleared so that the next press acts on the list and not on the same folder name again.
        SetDlgItemTextW(dialog, kName, u"");
        Open(dialog, d, path);
        return false;
    }
    OPENFILENAMEW& ofn = *d.ofn;
    // Only a save adds the default extension, and only to a name without one: report with txt
    // becomes report.txt.
    if (d.save && !path.has_extension() && ofn.lpstrDefExt && *ofn.lpstrDefExt)
        path += "." + ToUtf8(ofn.lpstrDefExt);
    // The dialog stays open so that another name can be given.
    if (!d.save && (ofn.Flags & OFN_FILEMUSTEXIST) && !fs::exists(path, ec)) return false;
    std::u16string full = FromUtf8(path.lexically_normal().string());
    // The extra one is the terminator: a path of 260 characters does not fit in a buffer of 260.
    if (full.size() + 1 > ofn.nMaxFile) {
        TooLong(dialog, full.size(), ofn.nMaxFile ? ofn.nMaxFile - 1 : 0);
        // Makes Run fail, and CommDlgExtendedError then gives the reason.
        g_error = FNERR_BUFFERTOOSMALL;
        EndDialog(dialog, IDCANCEL);
        return true;
    }
    CopyOut(full, ofn.lpstrFile, int(ofn.nMaxFile));
    size_t slash = full.rfind(u'/');
    size_t offset = slash == std::u16string::npos ? 0 : slash + 1;
    size_t dot = full.rfind(u'.');
    ofn.nFileOffset = WORD(offset);
    // For /docs/a.txt the name starts at 6 and the extension at 8. A dot in a folder name or at
    // the start of the file name does not count, and the offset is then the length of the path.
    ofn.nFileExtension = WORD(dot != std::u16string::npos && dot > offset ? dot + 1 : full.size());
    // Counted from one in the record, with 0 for no types.
    ofn.nFilterIndex = d.types.empty() ? 0 : DWORD(d.type + 1);
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle) CopyOut(full.substr(offset), ofn.lpstrFileTitle, int(ofn.nMaxFileTitle));
    EndDialog(dialog, IDOK);
    return true;
}

// Works upwards from the bottom edge and gives the list what remains. With a height of 268 the
// buttons are at 242, the name box at 216, the types at 176, and the list is 152 high.
void Layout(HWND dialog, const FileDialog& d)
{
    RECT c;
    GetClientRect(dialog, &c);
    int w = c.right, h = c.bottom;
    int bottom = h - 26;  // the buttons' row
    // The types' list sits above the name box whenever it is shown.
    int nameTop = bottom - 26, typesTop = d.save && d.types.empty() ? nameTop : nameTop - 40;
    MoveWindow(GetDlgItem(dialog, kFolderLabel), 4, 2, w - 8, 16, TRUE);
    MoveWindow(GetDlgItem(dialog, kList), 4, 20, w - 8, typesTop - 24, TRUE);
    MoveWindow(GetDlgItem(dialog, kTypeLabel), 4, typesTop + 2, 40, 16, TRUE);
    MoveWindow(GetDlgItem(dialog, kTypes), 46, typesTop, w - 50, 36, TRUE);
    MoveWindow(GetDlgItem(dialog, kNameLabel), 4, nameTop + 3, 40, 16, TRUE);
    MoveWindow(GetDlgItem(dialog, kName), 46, nameTop, w - 50, 22, TRUE);
    MoveWindow(GetDlgItem(dialog, IDOK), w / 2 - 84, bottom, 80, 22, TRUE);
    MoveWindow(GetDlgItem(dialog, IDCANCEL), w / 2 + 4, bottom, 80, 22, TRUE);
    // Opening with types needs nothing here, because the template creates both controls visible.
    if (d.save || d.types.empty()) {
        ShowWindow(GetDlgItem(dialog, kTypeLabel), d.types.empty() ? SW_HIDE : SW_SHOW);
        ShowWindow(GetDlgItem(dialog, kTypes), d.types.empty() ? SW_HIDE : SW_SHOW);
    }
}

void Init(HWND dialog, FileDialog& d)
{
    // Done first, so that commands sent by the controls during the steps below find their state.
    SetWindowLongPtrW(dialog, DWL_USER, LONG_PTR(&d));
    SHINITDLGINFO init{SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU};
    SHInitDialog(&init);
    // Comes after SHInitDialog, which sets the full-screen size that the layout measures.
    Layout(dialog, d);
    HWND types = GetDlgItem(dialog, kTypes);
    for (const auto& t : d.types) SendMessageW(types, LB_ADDSTRING, 0, LPARAM(t.name.c_str()));
    if (!d.types.empty()) SendMessageW(types, LB_SETCURSEL, WPARAM(d.type), 0);
    std::u16string initial = ToText(d.ofn->lpstrFile, d.ofn->nMaxFile);
    // Only the name part goes into the box; StartFolder has already looked at the folder part.
    fs::path name = fs::path(ToUtf8(initial)).filename();
    if (!name.empty()) SetDlgItemTextW(dialog, kName, FromUtf8(name.string()).c_str());
    // Needs the folder and the chosen type, both settled by now.
    List(dialog, d);
}

INT_PTR CALLBACK FileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* d = reinterpret_cast<FileDialog*>(GetWindowLongPtrW(dialog, DWL_USER));
    if (message == WM_INITDIALOG) {
        Init(dialog, *reinterpret_cast<FileDialog*>(lParam));
        return TRUE;
    }
    // Messages that come before Init has stored the state are left to the default handling.
    if (!d) return FALSE;
    if (message == WM_CLOSE) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    WORD id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDOK) Accept(dialog, *d);
    else if (id == IDCANCEL) EndDialog(dialog, IDCANCEL);
    else if (id == kTypes && code == LBN_SELCHANGE) {
        LRESULT sel = SendDlgItemMessageW(dialog, kTypes, LB_GETCURSEL, 0, 0);
        // The types were added in order to an unsorted list, so the row is the index.
        if (sel != LB_ERR) d->type = size_t(sel);
        List(dialog, *d);
    } else if (id == kList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        const Entry* e = Selected(dialog, *d);
        if (!e) return TRUE;
        // On a double tap this comes first, because Accept takes the name from the box.
        if (!e->folder) SetDlgItemTextW(dialog, kName, e->name.c_str());
        if (code == LBN_DBLCLK) {
            if (e->folder) Open(dialog, *d, d->folder / ToUtf8(e->name));
            else Accept(dialog, *d);
        }
    }
    return TRUE;
}

// Prefers the initial folder when it exists, then the folder of the file name passed in, then the
// current one.
fs::path StartFolder(const OPENFILENAMEW& ofn)
{
    std::error_code ec;
    if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir) {
        fs::path p(ToUtf8(ofn.lpstrInitialDir));
        if (fs::is_directory(p, ec)) return fs::absolute(p, ec);
    }
    fs::path given(ToUtf8(ToText(ofn.lpstrFile, ofn.nMaxFile)));
    if (given.has_parent_path() && fs::is_directory(given.parent_path(), ec)) return fs::absolute(given.parent_path(), ec);
    return fs::current_path(ec);
}

BOOL Run(LPOPENFILENAMEW ofn, bool save)
{
    g_error = 0;
    // 76 is the record's size on the device; the host's record is larger.
    if (!ofn || ofn->lStructSize < 76) {
        g_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    // Lives on this stack frame, which is enough because the modal call returns only after the
    // dialog is gone.
    FileDialog d{ofn, save, StartFolder(*ofn), ParseFilter(ofn->lpstrFilter)};
    // The record counts types from one; zero or a number past the end chooses the first.
    if (!d.types.empty()) d.type = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= d.types.size() ? ofn->nFilterIndex - 1 : 0;
    LPCWSTR title = ofn->lpstrTitle ? ofn->lpstrTitle : save ? u"Save As" : u"Open";
    // The sizes here and in the items are placeholders, since Layout places the controls in
    // pixels.
    PlatformDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 156, 160, title, 8, u"Tahoma");
    t.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 10, 8, kFolderLabel, 0x0082, u"");
    t.AddItem(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 10,
              10, kList, 0x0083, u"");
    t.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 10, 8, kTypeLabel, 0x0082, u"Type:");
    t.AddItem(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 10,
              10, kTypes, 0x0083, u"");
    t.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 10, 8, kNameLabel, 0x0082, u"Name:");
    t.AddItem(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 10, 10, kName, 0x0081, u"");
    t.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10, IDOK, 0x0080, save ? u"Save" : u"Open");
    t.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, IDCANCEL, 0x0080, u"Cancel");
    INT_PTR result = DialogBoxIndirectParamW(ofn->hInstance, t.Data(), ofn->hwndOwner, FileProc, LPARAM(&d));
    // A dialog that could not be made returns -1 and so counts as FALSE too.
    return result == IDOK && g_error == 0 ? TRUE : FALSE;
}

}  // namespace

PLATFORM_API BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return Run(ofn, false); }
PLATFORM_API BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return Run(ofn, true); }
PLATFORM_API DWORD CommDlgExtendedError() { return g_error; }
