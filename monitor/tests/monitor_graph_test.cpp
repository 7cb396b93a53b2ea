// The monitor in the platform's filter graph manager: its state query names
// the filters that hold up a state change, two monitors in one graph ask each
// other once and no more, and each writes its own instance id.
#include <gtest/gtest.h>

#include <cstdio>

#include <framework/com_ref.h>
#include <framework/filter_base.h>

#include "monitor_filter.h"
#include "test_support.h"

namespace monitor {
namespace {

using framework::ComRef;
using libs_test::ReadLogLines;
using libs_test::Texts;

DEFINE_GUID(CLSID_StateScript, 0x5C1A0001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

// A filter without pins whose GetState answers what the test says.
class StateScript final : public framework::FilterBase {
public:
    static ComRef<IBaseFilter> Make(HRESULT answer)
    {
        auto* filter = new StateScript(answer);
        ComRef<IBaseFilter> ref;
        filter->InnerQueryInterface(IID_IBaseFilter, ref.OutVoid());
        return ref;
    }
    int PinCount() override { return 0; }
    framework::PinBase* PinAt(int) override { return nullptr; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override
    {
        *state = State_Paused;
        return answer_;
    }

private:
    explicit StateScript(HRESULT answer) : FilterBase(nullptr, &lock_, CLSID_StateScript), answer_(answer) {}
    framework::CriticalSection lock_;
    const HRESULT answer_;
};

ComRef<IBaseFilter> MakeMonitor(MonitorFilter** object)
{
    HRESULT hr = S_OK;
    framework::ComObjectBase* made = MonitorFilter::Create(nullptr, &hr);
    *object = static_cast<MonitorFilter*>(made);
    ComRef<IBaseFilter> ref;
    made->InnerQueryInterface(IID_IBaseFilter, ref.OutVoid());
    return ref;
}

std::u16string Hex(const void* p)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return libs_test::Wide(text);
}

void NameLog(IBaseFilter* filter, const std::u16string& name)
{
    ComRef<IFileSinkFilter> sink;
    ASSERT_EQ(filter->QueryInterface(IID_IFileSinkFilter, sink.OutVoid()), S_OK);
    ASSERT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
}

TEST(MonitorGraphTest, StateQueriesNameTheFiltersThatAreNotReady)
{
    libs_test::TempDir dir;
    libs_test::ComScope com;
    ComRef<IFilterGraph> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph, graph.OutVoid()),
              S_OK);
    MonitorFilter *first = nullptr, *second = nullptr;
    ComRef<IBaseFilter> a = MakeMonitor(&first), b = MakeMonitor(&second);
    NameLog(a.get(), dir.WidePath("a.log"));
    NameLog(b.get(), dir.WidePath("b.log"));
    ASSERT_EQ(graph->AddFilter(a.get(), u"first monitor"), S_OK);
    ASSERT_EQ(graph->AddFilter(StateScript::Make(VFW_S_STATE_INTERMEDIATE).get(), u"Video Renderer"), S_OK);
    ASSERT_EQ(graph->AddFilter(StateScript::Make(S_OK).get(), u"Ready"), S_OK);
    ASSERT_EQ(graph->AddFilter(b.get(), u"second monitor"), S_OK);
    ASSERT_EQ(graph->AddFilter(StateScript::Make(VFW_S_CANT_CUE).get(), u"Camera"), S_OK);

    FILTER_STATE state = State_Running;
    EXPECT_EQ(a->GetState(INFINITE, &state), S_OK);   // at once, whatever the others say
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(a->Run(0), S_OK);
    EXPECT_EQ(b->Run(0), S_OK);

    EXPECT_EQ(Texts(ReadLogLines(dir.Path("a.log"))), (std::vector<std::u16string>{
                                                           u"GetState 0",
                                                           u"Filter Video Renderer not ready",
                                                           u"Filter Camera can't cue",
                                                           Hex(first) + u" Run",
                                                       }));
    // Asked by the first monitor's scan, the second logs the query but does not scan back.
    EXPECT_EQ(Texts(ReadLogLines(dir.Path("b.log"))), (std::vector<std::u16string>{
                                                           u"GetState 0",
                                                           Hex(second) + u" Run",
                                                       }));
    a->Stop();
    b->Stop();
}

}  // namespace
}  // namespace monitor
