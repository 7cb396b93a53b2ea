// stockfilters_testrenderers.so: two renderers for the RenderFile test, a COM
// server module like any other: "Test Video Renderer" (RGB565, RGB24, RGB32)
// and "Test Audio Renderer" (PCM), both MERIT_PREFERRED with rendered input
// pins, so that intelligent connect ends every decoder's output in one. They
// take samples without waiting for a clock and signal EC_COMPLETE at the end
// of their stream, as renderers do.
#include "test_renderers.h"

#include <framework/com_server.h>
#include <framework/filter_base.h>
#include <framework/input_pin_base.h>

namespace {

using namespace framework;

// Implements two renderers with one class: the factories at the end pass TestRenderer a major type
// and its registration data, and the filter hands the major type to its single RendererPin. The
// pin decides which types may connect, answers each sample with the result of CheckSample, and
// turns the end of the stream into an event for the graph. The class table exports both factories
// together with their setup, so that registered types and created filters come from the same data.
class RendererPin final : public InputPinBase {
public:
    RendererPin(FilterBase* filter, CriticalSection* lock, const GUID& major)
        : InputPinBase(filter, lock, u"In"), major_(major)
    {
    }
    // major_ picks the rule: video takes the three RGB subtypes, audio only PCM. RGB24 at the
    // audio renderer gives S_FALSE, a refusal, while a null type is an error.
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override
    {
        if (!mt) return E_POINTER;
        bool video = mt->subtype == MEDIASUBTYPE_RGB565 || mt->subtype == MEDIASUBTYPE_RGB24 ||
                     mt->subtype == MEDIASUBTYPE_RGB32;
        bool ok =
            mt->majortype == major_ && (major_ == MEDIATYPE_Video ? video : mt->subtype == MEDIASUBTYPE_PCM);
        return ok ? S_OK : S_FALSE;
    }
    // The pin has no types of its own to suggest, so the connection depends on what the upstream
    // pin offers.
    HRESULT ProposeType(int, MediaTypeRecord*) override { return VFW_S_NO_MORE_ITEMS; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override { return CheckSample(sample); }
    HRESULT STDMETHODCALLTYPE EndOfStream() override
    {
        // Any answer but S_OK goes straight back and no completion is signalled.
        HRESULT hr = StreamingCheck();
        if (hr != S_OK) return hr;
        // The event carries the filter itself, because a graph manager waits until every renderer
        // has reported before it tells the application that playback is complete.
        Filter()->NotifyGraph(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(Filter()->AsBaseFilter()));
        return S_OK;
    }

private:
    const GUID major_;
};

class TestRenderer final : public FilterBase, public IAMFilterMiscFlags {
public:
    TestRenderer(IUnknown* outer, REFCLSID clsid, const GUID& major, const FilterSetup* setup)
        : FilterBase(outer, &lock_, clsid), setup_(setup), pin_(this, &lock_, major)
    {
    }
    // Exposes the flags interface, through which the filter declares itself a renderer; other
    // requests go to the base class.
    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IAMFilterMiscFlags)
            return ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
        return FilterBase::InnerQueryInterface(riid, ppv);
    }
    FRAMEWORK_DELEGATE_UNKNOWN
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    int PinCount() override { return 1; }
    PinBase* PinAt(int index) override { return index == 0 ? &pin_ : nullptr; }
    const FilterSetup* SetupData() override { return setup_; }

private:
    // Shared by the filter and its pin. It stands before pin_ so that it is constructed first and
    // destroyed last.
    CriticalSection lock_;
    const FilterSetup* const setup_;
    RendererPin pin_;
};

// These types are what the mapper matches on, while TestType decides at connection. Keep the two
// in step, or intelligent connect will try filters that refuse, or miss ones that would accept.
const REGPINTYPES kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
                                   {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                   {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
const REGPINTYPES kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
// The 3 is the number of rows in kVideoTypes and must change with them. The first TRUE marks the
// pin as rendered, and the cast is needed because the structure's name field is not const.
const REGFILTERPINS kVideoPins[] = {
    {const_cast<LPWSTR>(u"In"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kVideoTypes}};
const REGFILTERPINS kAudioPins[] = {
    {const_cast<LPWSTR>(u"In"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioTypes}};
const FilterSetup kVideoSetup = {&CLSID_TestVideoRenderer, u"Test Video Renderer", MERIT_PREFERRED, 1,
                                 kVideoPins};
const FilterSetup kAudioSetup = {&CLSID_TestAudioRenderer, u"Test Audio Renderer", MERIT_PREFERRED, 1,
                                 kAudioPins};

// When memory runs out the result is null rather than an exception, which must not cross a COM
// boundary.
ComObjectBase* CreateVideo(IUnknown* outer, HRESULT*)
{
    return new (std::nothrow) TestRenderer(outer, CLSID_TestVideoRenderer, MEDIATYPE_Video, &kVideoSetup);
}

ComObjectBase* CreateAudio(IUnknown* outer, HRESULT*)
{
    return new (std::nothrow) TestRenderer(outer, CLSID_TestAudioRenderer, MEDIATYPE_Audio, &kAudioSetup);
}

const ClassTemplate kClasses[] = {
    {u"Test Video Renderer", &CLSID_TestVideoRenderer, &CreateVideo, nullptr, &kVideoSetup},
    {u"Test Audio Renderer", &CLSID_TestAudioRenderer, &CreateAudio, nullptr, &kAudioSetup},
};

} // namespace

FRAMEWORK_COM_SERVER(kClasses)
