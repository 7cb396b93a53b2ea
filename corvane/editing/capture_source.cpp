/*
 * Finds the cameras of the system and makes capture filters bound to them by device name.
 * CameraSearch walks the camera device class and wraps each record's legacy name in a
 * CaptureDeviceItem. The item only keeps the name; GetItemObject later creates the filter through
 * CreateCaptureFilter, which hands the name over in BindCaptureDevice. The name travels as one
 * property of an in-memory property bag, and ReadCaptureDevice gets it back the same way. A search
 * that Start opened has to be ended with Close.
 */
#include <editing/com_helpers.h>
#include "com_ptr.h"

#include <cstring>
#include <editing/capture_source.h>
#include <editing/memory_property_bag.h>
#include <new>
#include <platform/dshow.h>

namespace corvane {
namespace {

// The device search functions expect dwSize to be set before the call; the rest is zeroed so that
// no field holds stray data.
void ClearRecord(DEVMGR_DEVICE_INFORMATION& info)
{
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
}

// The legacy name, read no further than its field even if unterminated.
std::u16string LegacyName(const DEVMGR_DEVICE_INFORMATION& info)
{
    const WCHAR* name = info.szLegacyName;
    size_t n = 0;
    while (n < std::size(info.szLegacyName) && name[n])
        ++n;
    return std::u16string(name, n);
}

HRESULT ItemFor(const DEVMGR_DEVICE_INFORMATION& info, INamedItem** item)
{
    const std::u16string name = LegacyName(info);
    return CaptureDeviceItem::Create(name.c_str(), item);
}

} // namespace

HRESULT CaptureDeviceItem::Create(LPCWSTR deviceName, INamedItem** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    try {
        // A null name is taken as an empty one. Both the string and the item can throw bad_alloc,
        // which is turned into an HRESULT here.
        auto* made = new CaptureDeviceItem(deviceName ? deviceName : u"");
        return HandOut(made, item);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

CaptureDeviceItem::CaptureDeviceItem(std::u16string device)
    : ObjectItem(nullptr, u"Video Capture " + device), device_(std::move(device))
{
}

HRESULT CaptureDeviceItem::GetItemObject(IUnknown** object)
{
    return CreateCaptureFilter(device_.c_str(), object);
}

HANDLE CameraSearch::Start(INamedItem** first)
{
    *first = nullptr;
    DEVMGR_DEVICE_INFORMATION info;
    ClearRecord(info);
    HANDLE search = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
    if (search == INVALID_HANDLE_VALUE) return search;
    // The search is closed here on failure, so INVALID_HANDLE_VALUE always means that the caller
    // has nothing to close, whether no camera was found or the item could not be made.
    if (FAILED(ItemFor(info, first))) {
        FindClose(search);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

HRESULT CameraSearch::Continue(HANDLE search, INamedItem** next)
{
    *next = nullptr;
    DEVMGR_DEVICE_INFORMATION info;
    ClearRecord(info);
    // S_FALSE marks the end of the search. A failure from ItemFor is passed on instead, and in
    // both cases the handle stays open until Close.
    if (!FindNextDevice(search, &info)) return S_FALSE;
    return ItemFor(info, next);
}

void CameraSearch::Close(HANDLE search)
{
    FindClose(search);
}

HRESULT CreateCaptureFilter(LPCWSTR deviceName, IUnknown** filter)
{
    if (!filter) return E_POINTER;
    *filter = nullptr;
    ComPtr<IBaseFilter> capture;
    HRESULT hr = CreateRunningObject(CLSID_VideoCapture, nullptr, kAllContexts, IID_IBaseFilter,
                                             capture.OutVoid());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = BindCaptureDevice(capture.get(), deviceName))) return hr;
    // The query gives the caller a reference of its own, which outlasts the local one. On the
    // earlier failures the local pointer releases the filter and *filter stays null.
    return capture->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(filter));
}

HRESULT BindCaptureDevice(IUnknown* filter, LPCWSTR deviceName)
{
    if (!filter) return E_POINTER;
    ComPtr<IPersistPropertyBag> persist;
    if (FAILED(filter->QueryInterface(IID_IPersistPropertyBag, persist.OutVoid())) || !persist)
        return E_NOINTERFACE;

    ComPtr<IPropertyBag> bag;
    HRESULT hr = MemoryPropertyBag::Create(bag.Out());
    if (FAILED(hr)) return hr;
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(deviceName ? deviceName : u"");
    if (!name.bstrVal) return E_OUTOFMEMORY;
    hr = bag->Write(kVideoCaptureDeviceProperty, &name);
    // Frees the string whether or not the write succeeded, so it comes before the check of hr.
    VariantClear(&name);
    if (FAILED(hr)) return hr;
    // The filter receives the device name only here, by reading it from the bag.
    return persist->Load(bag.get(), nullptr);
}

HRESULT ReadCaptureDevice(IUnknown* filter, std::u16string* deviceName)
{
    if (!filter || !deviceName) return E_POINTER;
    deviceName->clear();
    ComPtr<IPersistPropertyBag> persist;
    if (FAILED(filter->QueryInterface(IID_IPersistPropertyBag, persist.OutVoid())) || !persist) return S_FALSE;
    ComPtr<IPropertyBag> bag;
    HRESULT hr = MemoryPropertyBag::Create(bag.Out());
    if (FAILED(hr)) return hr;
    // FALSE leaves the filter's dirty flag as it is, since this is only a look at its settings;
    // TRUE asks for all properties, not just the changed ones.
    if (FAILED(persist->Save(bag.get(), FALSE, TRUE))) return S_FALSE;  // not bound to a camera
    VARIANT name;
    VariantInit(&name);
    if (FAILED(bag->Read(kVideoCaptureDeviceProperty, &name, nullptr))) return S_FALSE;
    if (name.vt == VT_BSTR && name.bstrVal) deviceName->assign(name.bstrVal, SysStringLen(name.bstrVal));
    VariantClear(&name);
    // S_FALSE also covers a property that is empty or not a string, so S_OK comes only with a
    // name.
    return deviceName->empty() ? S_FALSE : S_OK;
}

} // namespace corvane
