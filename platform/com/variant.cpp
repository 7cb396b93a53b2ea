// VARIANT: clearing releases what the value owns, copying duplicates it.
// A by-reference value (VT_BYREF) owns nothing and is copied as a pointer.
// Arrays and records are not supported here and answer DISP_E_BADVARTYPE.
#include "platform/oleauto.h"

#include <cstring>

namespace {

// Says what a value owns: nothing, a BSTR or a counted interface pointer. VariantClear and
// VariantCopy both choose their action by it and refuse Invalid.
enum class Kind { Scalar, String, Interface, Invalid };

Kind KindOf(VARTYPE vt)
{
    if (vt & VT_BYREF) {
        // With the flag stripped, the recursion goes one level deep at most. VT_BYREF | VT_BSTR
        // has the base VT_BSTR, which is valid, so the answer is Scalar and the string stays with
        // its owner. VT_VARIANT and VT_DECIMAL pass only behind a pointer.
        const VARTYPE base = vt & ~VT_BYREF;
        return base == VT_VARIANT || base == VT_DECIMAL || KindOf(base) != Kind::Invalid ? Kind::Scalar
                                                                                         : Kind::Invalid;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
        return Kind::Scalar;
    case VT_BSTR:
        return Kind::String;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return Kind::Interface;
    default:
        return Kind::Invalid;
    }
}

} // namespace

PLATFORM_API void VariantInit(VARIANTARG* pvarg)
{
    if (!pvarg) return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

// Acts on whichever union member vt names, so the variant must have been initialised before. An
// unsupported type is refused with the variant left untouched.
PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    switch (KindOf(pvarg->vt)) {
    case Kind::Invalid:
        return DISP_E_BADVARTYPE;
    case Kind::String:
        SysFreeString(pvarg->bstrVal);
        break;
    case Kind::Interface:
        // IDispatch derives from IUnknown: one Release serves both.
        if (pvarg->punkVal) pvarg->punkVal->Release();
        break;
    case Kind::Scalar:
        break;
    }
    pvarg->vt = VT_EMPTY;
    pvarg->llVal = 0;
    return S_OK;
}

PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc)
{
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    // The source is judged before the destination is cleared, so an unsupported source type costs
    // the destination nothing.
    const Kind kind = KindOf(pvargSrc->vt);
    if (kind == Kind::Invalid) return DISP_E_BADVARTYPE;
    if (const HRESULT hr = VariantClear(pvargDest); FAILED(hr)) return hr;
    // The bitwise copy still shares the source's string or interface pointer; the switch turns
    // that into ownership of its own before the destination sees it.
    VARIANT copy = *pvargSrc;
    switch (kind) {
    case Kind::String:
        if (pvargSrc->bstrVal) {
            // Copying by byte length keeps embedded null characters and an odd trailing byte,
            // which a copy up to the terminator would lose.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                                 SysStringByteLen(pvargSrc->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY; // the destination stays VT_EMPTY
        }
        break;
    case Kind::Interface:
        if (copy.punkVal) copy.punkVal->AddRef();
        break;
    case Kind::Scalar:
    case Kind::Invalid:
        break;
    }
    *pvargDest = copy;
    return S_OK;
}
