// The Filter Info dialog ("Show Info" on a filter box) and the pin dialog it
// opens, both on dialog resource 131 and both read-only views.
//
// The filter dialog shows the filter's name, its class identifier, the library
// registered for that class (HKCR\CLSID\{clsid}\InProcServer32, default value)
// or "Path Unknown", and its pins in enumeration order. A double tap on a pin,
// or Enter with a pin selected, opens the pin dialog: "In: " or "Out: " and
// the pin's name, "Connected to <pin> on <filter>" or "Unconnected", the
// connection's media type, the properties of the connection's allocator (the
// one its input pin reports), and the media types the pin offers.
//
//   ShowFilterInfo(instance, mainWindow, filter);
//
// The pin is found again by its list position, so the list and the filter's
// pin enumeration are taken to be in the same order. User-interface thread only.
#pragma once

#include "com_ptr.h"

#include <editing/dialog_base.h>
#include <platform/dshow.h>

#include <string>

namespace corvane {

class FilterInfoDialog : public DialogBase {
public:
    FilterInfoDialog(HINSTANCE instance, HWND owner, IBaseFilter* filter)
        : DialogBase(instance, owner), filter_(filter)
    {
    }

protected:
    INT_PTR OnDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnInitDialog() override;
    INT_PTR OnDialogCommand(WORD id, WORD code, HWND control) override;

private:
    void ShowLibraryPath(LPCWSTR clsidText);
    void ShowPinInfo();

    ComPtr<IBaseFilter> filter_;
};

class PinInfoDialog : public DialogBase {
public:
    PinInfoDialog(HINSTANCE instance, HWND owner, IPin* pin) : DialogBase(instance, owner), pin_(pin) {}

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnDialogCommand(WORD id, WORD code, HWND control) override;

private:
    void ShowConnection();
    void ShowAllocator();
    void ListOfferedTypes();

    ComPtr<IPin> pin_;
};

// The pin dialog's allocator line: "Buffers 4 x 65536, align 1, prefix 0".
std::u16string AllocatorText(const ALLOCATOR_PROPERTIES& properties);

// Runs the Filter Info dialog for filter, owned by owner; its result is not used.
void ShowFilterInfo(HINSTANCE instance, HWND owner, IBaseFilter* filter);

} // namespace corvane
