// COM run time: the cost of creating an object of a loaded in-process class,
// through the registry lookup and through a held class factory, and of the
// small helpers every filter uses (task memory, BSTR, GUID text).
//
// The test server (testserver.so) is found beside the program, through
// CORVANE_LIBRARY_PATH, or else in ../bin of the program's folder (the
// build's output folder). It is registered in a temporary hive.
#include <benchmark/benchmark.h>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <platform/com.h>
#include <platform/modules.h>
#include <platform/oleauto.h>
#include <platform/registry.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

constexpr CLSID kTestObject = {0x6E1D2C3B, 0x4A59, 0x4F68, {0x8B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B}};
constexpr CLSID kSystemClock = {0xE436EBB1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// One temporary hive with the test server registered, for the whole run.
class Environment {
public:
    Environment()
    {
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
        if (!getenv("CORVANE_LIBRARY_PATH"))
            setenv("CORVANE_LIBRARY_PATH", (program.parent_path().parent_path() / "bin").c_str(), 1);
        char folder[] = "/tmp/bench-com-XXXXXX";
        if (mkdtemp(folder)) folder_ = folder;
        setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
        PlatformRegistryClose();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Held for the whole run, so the server stays loaded whatever frees it.
        server_ = LoadLibraryW(u"testserver.dll");
        auto registerServer =
            server_ ? reinterpret_cast<HRESULT (*)()>(GetProcAddressW(server_, u"DllRegisterServer"))
                    : nullptr;
        ready_ = registerServer && SUCCEEDED(registerServer());
        if (!ready_) std::fprintf(stderr, "bench_com: testserver.dll not found or not registered\n");
    }
    ~Environment()
    {
        if (server_) FreeLibrary(server_);
        CoUninitialize();
        PlatformRegistryClose();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    bool ready() const { return ready_; }

private:
    std::string folder_;
    HMODULE server_ = nullptr;
    bool ready_ = false;
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

void BM_CoCreateInstanceRegistered(benchmark::State& state)
{
    if (!Env().ready()) return state.SkipWithError("test server missing");
    for (auto _ : state) {
        IUnknown* object = nullptr;
        if (FAILED(CoCreateInstance(kTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                    reinterpret_cast<void**>(&object))))
            return state.SkipWithError("CoCreateInstance failed");
        object->Release();
    }
}
BENCHMARK(BM_CoCreateInstanceRegistered);

// The same object from a factory held across iterations: the creation itself
// without the registry lookup.
void BM_ClassFactoryCreateInstance(benchmark::State& state)
{
    if (!Env().ready()) return state.SkipWithError("test server missing");
    IClassFactory* factory = nullptr;
    if (FAILED(CoGetClassObject(kTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory))))
        return state.SkipWithError("CoGetClassObject failed");
    for (auto _ : state) {
        IUnknown* object = nullptr;
        factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
        object->Release();
    }
    factory->Release();
}
BENCHMARK(BM_ClassFactoryCreateInstance);

// A built-in class of the platform (the system clock), when it is there.
void BM_CoCreateInstanceBuiltin(benchmark::State& state)
{
    Env();
    IUnknown* probe = nullptr;
    if (FAILED(CoCreateInstance(kSystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&probe))))
        return state.SkipWithError("no built-in system clock");
    probe->Release();
    for (auto _ : state) {
        IUnknown* object = nullptr;
        CoCreateInstance(kSystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                         reinterpret_cast<void**>(&object));
        object->Release();
    }
}
BENCHMARK(BM_CoCreateInstanceBuiltin);

void BM_TaskMemAllocFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = CoTaskMemAlloc(static_cast<SIZE_T>(state.range(0)));
        benchmark::DoNotOptimize(block);
        CoTaskMemFree(block);
    }
}
BENCHMARK(BM_TaskMemAllocFree)->Arg(88)->Arg(4096);

void BM_SysAllocStringFree(benchmark::State& state)
{
    for (auto _ : state) {
        BSTR text = SysAllocString(u"\\Storage Card\\My Videos\\clip.mp4");
        benchmark::DoNotOptimize(text);
        SysFreeString(text);
    }
}
BENCHMARK(BM_SysAllocStringFree);

void BM_StringFromGUID2(benchmark::State& state)
{
    WCHAR text[CHARS_IN_GUID];
    for (auto _ : state) {
        benchmark::DoNotOptimize(StringFromGUID2(kTestObject, text, CHARS_IN_GUID));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StringFromGUID2);

void BM_CLSIDFromString(benchmark::State& state)
{
    CLSID clsid;
    for (auto _ : state)
        benchmark::DoNotOptimize(CLSIDFromString(u"{6E1D2C3B-4A59-4F68-8B7A-1C2D3E4F5A6B}", &clsid));
}
BENCHMARK(BM_CLSIDFromString);

} // namespace

BENCHMARK_MAIN();
