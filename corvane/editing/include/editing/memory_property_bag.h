// MemoryPropertyBag: a property bag kept in memory, used to hand the camera's
// device name ("VCapName") to the video capture filter in
// IPersistPropertyBag::Load.
//
// Entries keep the order of writing. Write appends, so a second value under
// the same name never replaces the first; Read finds the first entry whose name
// matches exactly (case matters) and hands out a copy of its value as stored,
// whatever type the caller asked for. Not guarded: one thread uses a bag.
#pragma once

#include <editing/counted_object.h>
#include <platform/oleauto.h>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class MemoryPropertyBag : public Counted<IPropertyBag, IID_IPropertyBag> {
public:
    static HRESULT Create(IPropertyBag** bag);

    // S_OK with a copy of the value, overwriting *pVar without clearing it;
    // E_INVALIDARG (and *pVar untouched) for a name never written.
    STDMETHODIMP Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
    // Appends a copy of the name and of the value.
    STDMETHODIMP Write(LPCOLESTR pszPropName, VARIANT* pVar) override;

private:
    MemoryPropertyBag() = default;
    ~MemoryPropertyBag() override;

    std::vector<std::pair<std::u16string, VARIANT>> entries_;
};

} // namespace corvane
