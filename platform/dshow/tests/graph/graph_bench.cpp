// Benchmarks of the filter graph manager, on the test filter library in a
// temporary hive:
//   BuildAndRender   a graph of 20 filters made by RenderFile: six streams
//                    through a converter to a renderer and one straight to one
//   RunStopCycle     Run and Stop of a 5-filter chain (source, pass-through,
//                    converter, pass-through, renderer)
#include <benchmark/benchmark.h>

#include "graph_environment.h"

namespace graphtest {
namespace {

TemporaryHive* g_hive = nullptr;

void BuildAndRender(benchmark::State& state)
{
    const std::u16string a = g_hive->WriteFile("a.gts", "A1");
    const std::u16string b = g_hive->WriteFile("b.gts", "B1");
    size_t filters = 0;
    for (auto _ : state) {
        ComRef<IGraphBuilder> graph = CreateGraph();
        for (int i = 0; i < 6; ++i)
            graph->RenderFile(a.c_str(), nullptr);
        graph->RenderFile(b.c_str(), nullptr);
        state.PauseTiming();
        filters = FiltersOf(graph.get()).size();
        graph.Reset();
        state.ResumeTiming();
    }
    state.counters["filters"] = double(filters);
}
BENCHMARK(BuildAndRender)->Unit(benchmark::kMillisecond);

void RunStopCycle(benchmark::State& state)
{
    ComRef<IGraphBuilder> graph = CreateGraph();
    const CLSID chain[] = {CLSID_GraphTestSource, CLSID_GraphTestPassThrough, CLSID_GraphTestConverter,
                           CLSID_GraphTestPassThrough, CLSID_GraphTestRenderer};
    ComRef<IBaseFilter> previous;
    for (const CLSID& clsid : chain) {
        ComRef<IBaseFilter> filter = CreateFilter(clsid);
        graph->AddFilter(filter.get(), nullptr);
        if (previous)
            graph->ConnectDirect(PinOf(previous.get(), PINDIR_OUTPUT).get(),
                                 PinOf(filter.get(), PINDIR_INPUT).get(), nullptr);
        previous = filter;
    }
    if (!PeerOf(PinOf(previous.get(), PINDIR_INPUT).get())) state.SkipWithError("the chain did not connect");
    auto control = Query<IMediaControl>(graph.get(), IID_IMediaControl);
    for (auto _ : state) {
        control->Run();
        control->Stop();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RunStopCycle);

} // namespace
} // namespace graphtest

int main(int argc, char** argv)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int result = 1;
    {
        graphtest::TemporaryHive hive;
        graphtest::TestFilterLibrary library;
        graphtest::g_hive = &hive;
        if (SUCCEEDED(library.Register())) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            result = 0;
        }
    }
    CoUninitialize();
    return result;
}
