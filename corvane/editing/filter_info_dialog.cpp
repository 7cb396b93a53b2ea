/*
 * Fills two modal dialogs from live DirectShow objects: one for a filter, one for a pin chosen in
 * its list. Each reads its object once in OnInitDialog and writes the results into the controls of
 * the shared template. Enter and a double tap both lead to ShowPinInfo, which enumerates the pins
 * anew and runs the pin dialog on top of the filter dialog. Queries that fail mostly leave a line
 * blank or at its template text, and the dialog still opens.
 */
#include <editing/com_helpers.h>
#include <editing/dialog_templates.h>
#include <editing/filter_info_dialog.h>
#include <mediatype/media_type_text.h>
#include <platform/registry.h>
#include <cstdio>
#include <string>

namespace corvane {
namespace {

// These must equal the control numbers in FilterInfoDialogTemplate. The filter dialog does not
// write kFourthLine, which stays empty there.
constexpr int kFirstLine = 124, kSecondLine = 125, kThirdLine = 126, kFourthLine = 127, kList = 1002;

// Frees a media type record's contents (format block and pUnk), not the record.
void FreeMediaTypeContents(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat) CoTaskMemFree(type.pbFormat);
    if (type.pUnk) type.pUnk->Release();
    // Cleared so that a second call on the same record cannot free anything twice.
    type.pbFormat = nullptr;
    type.pUnk = nullptr;
    type.cbFormat = 0;
}

} // namespace

std::u16string AllocatorText(const ALLOCATOR_PROPERTIES& p)
{
    char text[96];
    // The fixed text takes 28 characters and four 32-bit values at most 11 each, so the longest
    // line is 28 + 44 = 72 and fits.
    std::snprintf(text, sizeof text, "Buffers %ld x %ld, align %ld, prefix %ld", long(p.cBuffers), long(p.cbBuffer),
                  long(p.cbAlign), long(p.cbPrefix));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

void ShowFilterInfo(HINSTANCE instance, HWND owner, IBaseFilter* filter)
{
    FilterInfoDialog dialog(instance, owner, filter);
    (void)dialog.RunModal(kFilterInfoDialogResource);
}

// --- FilterInfoDialog ----------------------------------------------------------------

INT_PTR FilterInfoDialog::OnDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The list's key hook sends this message with the key in the low word. The pin dialog runs to
    // its end here before the base class supplies the answer for the key.
    if (message == WM_VKEYTOITEM && LOWORD(wParam) == VK_RETURN) ShowPinInfo();
    return DialogBase::OnDialogMessage(dialog, message, wParam, lParam);
}

INT_PTR FilterInfoDialog::OnInitDialog()
{
    DialogBase::OnInitDialog();
    // Without the hook, Enter in the list would not arrive as WM_VKEYTOITEM and could not open a
    // pin.
    InstallListKeyHook(kList);
    if (!filter_) return 1;
    SetItemText(kFirstLine, FilterName(filter_.get()).c_str());

    CLSID clsid = GUID_NULL;
    (void)filter_->GetClassID(&clsid);
    // The text form of a GUID is 38 characters with its braces, 39 with the terminator.
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    SetItemText(kSecondLine, text);
    ShowLibraryPath(text);

    SendItem(kList, LB_RESETCONTENT);
    ComPtr<IEnumPins> pins;
    if (filter_->EnumPins(pins.Out()) != S_OK || !pins) return 1;
    ComPtr<IPin> pin;
    // The temporary name lives until SendItem returns, and by then the list box has made its own
    // copy.
    while (pins->Next(1, pin.Out(), nullptr) == S_OK)
        SendItem(kList, LB_ADDSTRING, 0, LPARAM(PinName(pin.get()).c_str()));
    return 1;
}

// The third line keeps the template's "Path Unknown" unless a path is read.
void FilterInfoDialog::ShowLibraryPath(LPCWSTR clsidText)
{
    // StringFromGUID2 has already put the braces into clsidText, so none are added here.
    const std::u16string keyName = u"CLSID\\" + std::u16string(clsidText) + u"\\InProcServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, 0, &key) != ERROR_SUCCESS) return;
    WCHAR path[MAX_PATH] = {};
    if (RegistryGetString(key, u"", u"", path, MAX_PATH) == S_OK) SetItemText(kThirdLine, path);
    RegCloseKey(key);
}

INT_PTR FilterInfoDialog::OnDialogCommand(WORD id, WORD code, HWND control)
{
    if (id == IDOK || id == IDCANCEL) {
        EndWith(id);
        return 1;
    }
    // The list sends this notification because its style includes LBS_NOTIFY.
    if (id == kList && code == LBN_DBLCLK) {
        ShowPinInfo();
        return 1;
    }
    return DialogBase::OnDialogCommand(id, code, control);
}

void FilterInfoDialog::ShowPinInfo()
{
    const LRESULT selected = SendItem(kList, LB_GETCURSEL);
    // LB_GETCURSEL answers LB_ERR (-1) when nothing is selected.
    if (selected < 0 || !filter_) return;
    ComPtr<IEnumPins> pins;
    if (filter_->EnumPins(pins.Out()) != S_OK || !pins) return;
    // With index 2, two pins are skipped and Next fetches the third. If the filter has fewer pins
    // by now, Next fails and no dialog opens.
    if (selected > 0) (void)pins->Skip(ULONG(selected));
    ComPtr<IPin> pin;
    if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) return;
    PinInfoDialog dialog(Instance(), Dialog(), pin.get());
    (void)dialog.RunModal(kFilterInfoDialogResource);
}

// --- PinInfoDialog -------------------------------------------------------------------

INT_PTR PinInfoDialog::OnInitDialog()
{
    DialogBase::OnInitDialog();
    if (!pin_) return 1;
    // The preset value makes a pin that does not report its direction show as "In: ".
    PIN_DIRECTION direction = PINDIR_INPUT;
    (void)pin_->QueryDirection(&direction);
    const std::u16string title = (direction == PINDIR_OUTPUT ? u"Out: " : u"In: ") + PinName(pin_.get());
    SetItemText(kFirstLine, title.c_str());
    ShowConnection();
    ListOfferedTypes();
    return 1;
}

void PinInfoDialog::ShowConnection()
{
    ComPtr<IPin> peer;
    if (pin_->ConnectedTo(peer.Out()) != S_OK || !peer) {
        SetItemText(kSecondLine, u"Unconnected");
        // Must be blanked, since the shared template would otherwise show "Path Unknown" for a
        // pin.
        SetItemText(kThirdLine, u"");
        return;
    }
    ShowAllocator();
    ComPtr<IBaseFilter> peerFilter;
    // A separate statement because PinName fills peerFilter, which FilterName reads next. A null
    // peerFilter just gives an empty filter name.
    const std::u16string peerPin = PinName(peer.get(), peerFilter.Out());
    const std::u16string line = u"Connected to " + peerPin + u" on " + FilterName(peerFilter.get());
    SetItemText(kSecondLine, line.c_str());

    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(pin_->ConnectionMediaType(&type))) {
        SetItemText(kThirdLine, mediatype::DescribeMediaType(type).c_str());
        // The record itself is on the stack, so only what it points to is freed.
        FreeMediaTypeContents(type);
    } else {
        SetItemText(kThirdLine, u"");
    }
}

// The allocator line stays empty when the connection's input pin names no
// allocator or the allocator keeps its properties to itself.
void PinInfoDialog::ShowAllocator()
{
    ComPtr<IMemAllocator> allocator;
    ALLOCATOR_PROPERTIES properties{};
    // The order matters: GetProperties is reached only after ConnectionAllocator succeeded, which
    // guarantees a non-null allocator.
    if (FAILED(ConnectionAllocator(pin_.get(), allocator.Out())) || FAILED(allocator->GetProperties(&properties)))
        return;
    SetItemText(kFourthLine, AllocatorText(properties).c_str());
}

void PinInfoDialog::ListOfferedTypes()
{
    SendItem(kList, LB_RESETCONTENT);
    ComPtr<IEnumMediaTypes> types;
    if (pin_->EnumMediaTypes(types.Out()) != S_OK || !types) return;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK && type) {
        SendItem(kList, LB_ADDSTRING, 0, LPARAM(mediatype::DescribeMediaType(*type).c_str()));
        // Here the enumerator allocated the record too. Its contents go first, because their
        // pointers are read from the record.
        FreeMediaTypeContents(*type);
        CoTaskMemFree(type);
        // Keeps the loop condition from seeing the freed record if the next call leaves type
        // unwritten.
        type = nullptr;
    }
}

INT_PTR PinInfoDialog::OnDialogCommand(WORD id, WORD code, HWND control)
{
    if (id == IDOK || id == IDCANCEL) {
        EndWith(id);
        return 1;
    }
    return DialogBase::OnDialogCommand(id, code, control);
}

} // namespace corvane
