// A COM server module built on the framework, as the filter libraries are:
// its class table and nothing else; the exports come from the macro.
#include "test_module.h"

#include <framework/com_server.h>
#include <framework/pass_through_filter.h>

namespace {

using namespace framework;

class TestPassFilter final : public PassThroughFilter {
public:
    explicit TestPassFilter(IUnknown* outer) : PassThroughFilter(outer, CLSID_FwTestPass) {}
    static ComObjectBase* Create(IUnknown* outer, HRESULT*) { return new (std::nothrow) TestPassFilter(outer); }

private:
    HRESULT TestInputType(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT ProcessSample(IMediaSample*) override { return S_OK; }
    const FilterSetup* SetupData() override;
};

// A creatable object that is no filter: registered without mapper data.
class PlainObject final : public ComObjectBase {
public:
    explicit PlainObject(IUnknown* outer) : ComObjectBase(outer) {}
    static ComObjectBase* Create(IUnknown* outer, HRESULT*) { return new (std::nothrow) PlainObject(outer); }
};

const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
};
const FilterSetup kPassSetup = {&CLSID_FwTestPass, u"Framework Test Pass", MERIT_DO_NOT_USE, 2, kPins};

const FilterSetup* TestPassFilter::SetupData() { return &kPassSetup; }

const ClassTemplate kClasses[] = {
    {u"Framework Test Pass", &CLSID_FwTestPass, &TestPassFilter::Create, nullptr, &kPassSetup},
    {u"Framework Test Plain", &CLSID_FwTestPlain, &PlainObject::Create, nullptr, nullptr},
};

}  // namespace

FRAMEWORK_COM_SERVER(kClasses)
