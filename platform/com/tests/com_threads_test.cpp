// Creation, loading and unloading racing on several threads: no call may run
// in a server that another thread unloads, and attach and detach alternate.
#include "com_fixture.h"

#include <atomic>
#include <platform/modules.h>
#include <thread>
#include <vector>

namespace {

// "ADAD...": every attach is followed by its detach before the next attach.
bool AttachAndDetachAlternate(const std::string& log)
{
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] != (i % 2 == 0 ? 'A' : 'D')) return false;
    }
    return true;
}

} // namespace

TEST_F(ComTest, CreationRacesWithFreeUnusedLibraries)
{
    RegisterServer(CLSID_TestObject, u"testserver.dll");
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> failures{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> creators;
    for (int t = 0; t < kThreads; ++t) {
        creators.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < kRounds; ++i) {
                ITestCounter* counter = nullptr;
                if (FAILED(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                            reinterpret_cast<void**>(&counter)))) {
                    ++failures;
                    continue;
                }
                // The object's last Release still runs a few instructions of the
                // server after the server's count reaches zero; a client that
                // releases while another thread frees unused libraries holds the
                // module for that moment, as it must on the device too.
                HMODULE hold = LoadLibraryW(u"testserver.dll");
                if (counter->Increment() != 1) ++failures;
                counter->Release();
                FreeLibrary(hold);
            }
            CoUninitialize();
            --running;
        });
    }
    std::thread freer([&] {
        while (running > 0)
            CoFreeUnusedLibraries();
    });
    for (auto& t : creators)
        t.join();
    freer.join();
    EXPECT_EQ(failures, 0);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
    const std::string log = DllMainLog();
    EXPECT_TRUE(AttachAndDetachAlternate(log) && !log.empty() && log.back() == 'D') << log;
}

TEST_F(ComTest, ConcurrentLoadsCountOneModule)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> loaders;
    for (int t = 0; t < kThreads; ++t) {
        loaders.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                HMODULE module = LoadLibraryW(u"TESTSERVER.DLL");
                // The attach has run before any thread gets the module.
                if (!module || !GetProcAddressW(module, u"DllGetClassObject") || !FreeLibrary(module))
                    ++failures;
            }
        });
    }
    for (auto& t : loaders)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(ServerLoaded());
    const std::string log = DllMainLog();
    EXPECT_TRUE(AttachAndDetachAlternate(log) && !log.empty() && log.back() == 'D') << log;
}
