// DirectShow objects: the GetBuffer/Release cycle of the memory allocator
// (what every sample of a pass-through pipeline costs), alone and with two
// threads sharing one pool, and EnumMatchingFilters over 50 registered
// filters, without conditions (the filter catalogue) and with a merit and an
// input type (what intelligent connect asks), in a temporary hive.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <platform/dshow.h>
#include <platform/registry.h>
#include <stdlib.h>
#include <string>

namespace {

// COM for the run and a temporary hive with 50 filters of two pins each.
class Environment {
public:
    Environment()
    {
        char folder[] = "/tmp/bench-dshow-XXXXXX";
        if (mkdtemp(folder)) folder_ = folder;
        setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
        PlatformRegistryClose();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                         reinterpret_cast<void**>(&mapper_));
        if (mapper_) RegisterFilters();
    }
    ~Environment()
    {
        if (mapper_) mapper_->Release();
        CoUninitialize();
        PlatformRegistryClose();
        std::filesystem::remove_all(folder_);
    }
    IFilterMapper* mapper() const { return mapper_; }

private:
    // A mix like a device's: decoders of several subtypes, renderers, sources.
    void RegisterFilters()
    {
        const GUID subtypes[] = {MEDIASUBTYPE_H264, MEDIASUBTYPE_MJPG, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_PCM,
                                 MEDIASUBTYPE_MPEG1Video};
        for (int i = 0; i < 50; ++i) {
            CLSID clsid = {0x20000000u + DWORD(i), 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
            const std::u16string name = u"Filter " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                        std::u16string(1, char16_t(u'0' + i / 26));
            const DWORD merit = i % 3 == 0 ? MERIT_DO_NOT_USE : MERIT_NORMAL + DWORD(i);
            mapper_->RegisterFilter(clsid, name.c_str(), merit);
            mapper_->RegisterPin(clsid, u"In", i % 10 == 9, FALSE, FALSE, FALSE, GUID_NULL, nullptr);
            mapper_->RegisterPinType(clsid, u"In", i % 2 ? MEDIATYPE_Video : MEDIATYPE_Audio,
                                     subtypes[i % 5]);
            mapper_->RegisterPin(clsid, u"Out", FALSE, TRUE, FALSE, FALSE, GUID_NULL, nullptr);
            mapper_->RegisterPinType(clsid, u"Out", MEDIATYPE_Video, MEDIASUBTYPE_RGB565);
        }
    }

    std::string folder_;
    IFilterMapper* mapper_ = nullptr;
};

Environment& Env()
{
    static Environment env;
    return env;
}

IMemAllocator* CommittedAllocator(LONG count, LONG size)
{
    Env();
    IMemAllocator* allocator = nullptr;
    CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                     reinterpret_cast<void**>(&allocator));
    if (!allocator) return nullptr;
    ALLOCATOR_PROPERTIES request{count, size, 16, 0}, actual{};
    allocator->SetProperties(&request, &actual);
    allocator->Commit();
    return allocator;
}

void BM_GetBufferRelease(benchmark::State& state)
{
    IMemAllocator* allocator = CommittedAllocator(4, 4096);
    if (!allocator) return state.SkipWithError("no allocator");
    for (auto _ : state) {
        IMediaSample* sample = nullptr;
        allocator->GetBuffer(&sample, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(sample);
        sample->Release();
    }
    state.SetItemsProcessed(state.iterations());
    allocator->Decommit();
    allocator->Release();
}
BENCHMARK(BM_GetBufferRelease);

// A streaming thread per benchmark thread on one shared pool with a buffer
// each: the pool lock contended, never empty.
void BM_GetBufferReleaseShared(benchmark::State& state)
{
    static IMemAllocator* allocator = nullptr;
    if (state.thread_index() == 0) allocator = CommittedAllocator(LONG(state.threads()), 4096);
    for (auto _ : state) {
        IMediaSample* sample = nullptr;
        allocator->GetBuffer(&sample, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(sample);
        sample->Release();
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        allocator->Decommit();
        allocator->Release();
    }
}
BENCHMARK(BM_GetBufferReleaseShared)->Threads(2)->UseRealTime();

void Enumerate(benchmark::State& state, DWORD merit, BOOL input, REFGUID major, REFGUID sub)
{
    IFilterMapper* mapper = Env().mapper();
    if (!mapper) return state.SkipWithError("no mapper");
    size_t found = 0;
    for (auto _ : state) {
        IEnumRegFilters* e = nullptr;
        mapper->EnumMatchingFilters(&e, merit, input, major, sub, FALSE, FALSE, GUID_NULL, GUID_NULL);
        REGFILTER* record = nullptr;
        found = 0;
        while (e && e->Next(1, &record, nullptr) == S_OK) {
            CoTaskMemFree(record);
            ++found;
        }
        if (e) e->Release();
    }
    state.counters["filters"] = double(found);
}

void BM_EnumMatchingFiltersAll(benchmark::State& state)
{
    Enumerate(state, 0, FALSE, GUID_NULL, GUID_NULL);
}
BENCHMARK(BM_EnumMatchingFiltersAll)->Unit(benchmark::kMicrosecond);

void BM_EnumMatchingFiltersInputType(benchmark::State& state)
{
    Enumerate(state, MERIT_DO_NOT_USE + 1, TRUE, MEDIATYPE_Video, MEDIASUBTYPE_H264);
}
BENCHMARK(BM_EnumMatchingFiltersInputType)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
