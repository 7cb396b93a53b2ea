/*
 * Keeps named VARIANT values in memory behind IPropertyBag. Write stores a VariantCopy of the
 * value and Read hands out another, so caller and bag each free their own; the destructor clears
 * what the bag still holds. Names are compared exactly, case included.
 */
#include <editing/memory_property_bag.h>
#include <new>

namespace corvane {

HRESULT MemoryPropertyBag::Create(IPropertyBag** bag)
{
    if (!bag) return E_POINTER;
    *bag = nullptr;
    auto* made = new (std::nothrow) MemoryPropertyBag;
    return made ? HandOut(made, bag) : E_OUTOFMEMORY;
}

MemoryPropertyBag::~MemoryPropertyBag()
{
    for (auto& entry : entries_)
        VariantClear(&entry.second);
}

HRESULT MemoryPropertyBag::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*)
{
    if (!pszPropName || !pVar) return E_POINTER;
    const std::u16string_view name(pszPropName);
    for (const auto& [entryName, value] : entries_) {
        if (entryName != name) continue;
        VARIANT copy;
        VariantInit(&copy);
        // A value that cannot be copied is not handed out half made.
        if (HRESULT hr = VariantCopy(&copy, &value); FAILED(hr)) return hr;
        *pVar = copy;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT MemoryPropertyBag::Write(LPCOLESTR pszPropName, VARIANT* pVar)
{
    if (!pszPropName || !pVar) return E_POINTER;
    VARIANT copy;
    VariantInit(&copy);
    if (HRESULT hr = VariantCopy(&copy, pVar); FAILED(hr)) return hr;
    try {
        // The new entry takes over what copy owns, so copy is cleared only when the append throws;
        // clearing it after a success would free the stored string.
        entries_.emplace_back(pszPropName, copy);
    } catch (const std::bad_alloc&) {
        VariantClear(&copy);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace corvane
