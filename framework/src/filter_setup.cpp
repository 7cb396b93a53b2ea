// A filter's registration with the filter mapper (IAMovieSetup).
#include <framework/registration.h>

#include <platform/com.h>

namespace framework {
namespace {

// Enters a filter, its pins and their media types in the filter mapper, or takes them out again.
// SetupFilter brings up COM and creates the mapper, RegisterWithMapper removes the old entry
// before adding the new one, and RegisterPins then works through the pins and the types of each.
const HRESULT kNotRegistered = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// An absent GUID pointer becomes GUID_NULL, because the mapper takes these ids by value.
CLSID ValueOr(const CLSID* clsid) { return clsid ? *clsid : GUID_NULL; }

HRESULT RegisterPins(const FilterSetup& setup, IFilterMapper* mapper)
{
    HRESULT hr = S_OK;
    // The success test in both loop conditions stops at the first failure, so hr still holds that
    // error on return.
    for (UINT p = 0; p < setup.pinCount && SUCCEEDED(hr); ++p) {
        const REGFILTERPINS& pin = setup.pins[p];
        hr = mapper->RegisterPin(*setup.clsid, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                 ValueOr(pin.clsConnectsToFilter), pin.strConnectsToPin);
        for (UINT t = 0; t < pin.nMediaTypes && SUCCEEDED(hr); ++t) {
            const REGPINTYPES& type = pin.lpMediaType[t];
            hr = mapper->RegisterPinType(*setup.clsid, pin.strName, ValueOr(type.clsMajorType),
                                         ValueOr(type.clsMinorType));
        }
    }
    return hr;
}

}  // namespace

HRESULT RegisterWithMapper(const FilterSetup* setup, IFilterMapper* mapper, bool registering)
{
    if (!setup) return S_FALSE;
    if (!mapper || !setup->clsid) return E_POINTER;
    // Removing first lets a repeated registration start afresh. When registering, RegisterFilter's
    // result replaces this one, so a filter that was absent is no obstacle.
    HRESULT hr = mapper->UnregisterFilter(*setup->clsid);
    if (registering) {
        hr = mapper->RegisterFilter(*setup->clsid, setup->name, setup->merit);
        if (SUCCEEDED(hr)) hr = RegisterPins(*setup, mapper);
    }
    return hr == kNotRegistered ? S_OK : hr;
}

HRESULT SetupFilter(const FilterSetup* setup, bool registering)
{
    if (!setup) return S_FALSE;
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IFilterMapper* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                  reinterpret_cast<void**>(&mapper));
    if (SUCCEEDED(hr)) {
        hr = RegisterWithMapper(setup, mapper, registering);
        mapper->Release();
    }
    CoFreeUnusedLibraries();
    // Only a successful CoInitializeEx, S_FALSE included, needs its CoUninitialize; after
    // RPC_E_CHANGED_MODE there is nothing to undo.
    if (SUCCEEDED(init)) CoUninitialize();
    if (registering) return S_OK;   // the class keys still count as registered
    return hr == kNotRegistered ? S_OK : hr;
}

}  // namespace framework
