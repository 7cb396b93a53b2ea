// The bench-only filters in the platform's graph, and graph_runner's cases as
// bench/compare runs them: counts that arrive whole, a Stop that ends the
// sending thread, exit status 0 only for the expected count, and the floor
// program reading and writing real stream files.
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/kernel.h>
#include <platform/registry.h>
#include <platform/sync.h>

#include "../bench_filters.h"

// Exercises the bench filters in two ways: inside this process, through a source-to-sink graph,
// and from outside, by spawning graph_runner and the floor program and checking their exit
// statuses. The fixture gives each test its own temporary directory and registry file and
// registers the filter module there. Spawned programs receive this environment, so they use the
// same registry. In-process tests write the source's settings first, then build, run, stop and
// release the graph.
extern char** environ;

namespace {

using benchfilters::CLSID_BenchNullSink;
using benchfilters::CLSID_BenchSource;

class BenchFilters : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Set before the registry is closed and used again, so that registration and settings land
        // in this test's own file.
        setenv("CORVANE_REGISTRY", Path("registry.db").c_str(), 1);
        setenv("CORVANE_DEVICE_IMAGE", "off", 1);
        PlatformRegistryClose();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        HMODULE module = LoadLibraryW(u"benchfilters.dll");
        ASSERT_NE(module, nullptr);
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(module, u"DllRegisterServer"));
        ASSERT_NE(registerServer, nullptr);
        EXPECT_EQ(registerServer(), S_OK);
        // The registration stays in the registry, so COM can load the module again when a filter
        // is created.
        FreeLibrary(module);
    }
    void TearDown() override
    {
        CoUninitialize();
        // Closed before the directory is removed, since the registry file lies inside it.
        PlatformRegistryClose();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Call this before Build, so that the values are in place when the source filter is created.
    static void SetSource(DWORD samples, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, benchfilters::kSourceSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"Samples", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&samples), sizeof samples);
        RegSetValueExW(key, u"Size", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), sizeof size);
        RegCloseKey(key);
    }

    // Source -> sink in a new graph; false when anything fails.
    bool Build()
    {
        auto make = [](REFCLSID clsid, auto** out) {
            return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                              reinterpret_cast<void**>(out)));
        };
        IPin *out = nullptr, *in = nullptr;
        // The chain stops at the first failure and leaves whatever it obtained in the members,
        // where Release can still find it.
        bool ok = SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                             reinterpret_cast<void**>(&graph_))) &&
                  make(CLSID_BenchSource, &source_) && make(CLSID_BenchNullSink, &sink_) &&
                  graph_->AddFilter(source_, u"source") == S_OK && graph_->AddFilter(sink_, u"sink") == S_OK &&
                  source_->FindPin(u"Output", &out) == S_OK && sink_->FindPin(u"Input", &in) == S_OK &&
                  graph_->ConnectDirect(out, in, nullptr) == S_OK &&
                  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)) == S_OK &&
                  graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events_)) == S_OK;
        // The pins are needed only for connecting, so these references are dropped whether or not
        // the chain succeeded.
        for (IUnknown* p : {static_cast<IUnknown*>(out), static_cast<IUnknown*>(in)})
            if (p) p->Release();
        return ok;
    }
    void Release()
    {
        // Goes from the event and control interfaces back to the graph, the reverse of how they
        // were obtained. Null entries are skipped and released ones are cleared, so this also
        // works after a partial Build and before the next one.
        for (IUnknown** p : {reinterpret_cast<IUnknown**>(&events_), reinterpret_cast<IUnknown**>(&control_),
                             reinterpret_cast<IUnknown**>(&sink_), reinterpret_cast<IUnknown**>(&source_),
                             reinterpret_cast<IUnknown**>(&graph_)})
            if (*p) (*p)->Release(), *p = nullptr;
    }

    std::string dir_;
    IGraphBuilder* graph_ = nullptr;
    IBaseFilter *source_ = nullptr, *sink_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEvent* events_ = nullptr;
};

TEST_F(BenchFilters, EveryConfiguredSampleArrivesAndIsCounted)
{
    struct Case {
        DWORD samples, size;
    };
    // Covers a run with no samples, one-byte samples and large buffers; the last case must report
    // 3 x 1,048,576 = 3,145,728 bytes.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{1000, 188}, Case{40, 65536}, Case{3, 1 << 20}}) {
        SCOPED_TRACE(testing::Message() << c.samples << " x " << c.size);
        SetSource(c.samples, c.size);
        ASSERT_TRUE(Build());
        ASSERT_EQ(control_->Run(), S_OK);
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        bool counted = false, completed = false;
        // Ten seconds without an event ends the loop with completed still false, which fails the
        // check below instead of hanging.
        while (!completed && events_->GetEvent(&code, &p1, &p2, 10000) == S_OK) {
            if (code == benchfilters::kBenchCountEvent) {
                counted = true;
                EXPECT_EQ(p1, LONG_PTR(c.samples));
                EXPECT_EQ(p2, LONG_PTR(c.samples) * LONG_PTR(c.size));
            }
            completed = code == EC_COMPLETE;
            EXPECT_FALSE(completed && counted == false) << "EC_COMPLETE before the count";
            // Freed only after the checks, because p1 and p2 must not be used once their event's
            // parameters are released.
            events_->FreeEventParams(code, p1, p2);
        }
        EXPECT_TRUE(completed && counted);
        // EC_COMPLETE does not stop the graph by itself, so it has to be stopped before its
        // references go.
        control_->Stop();
        Release();
    }
}

TEST_F(BenchFilters, StopDuringARunEndsTheSendingThread)
{
    // The baseline is taken before the graph exists, so a thread that outlives Stop shows up as a
    // difference.
    const DWORD threads = PlatformThreadCount();
    // 4,294,967,295 samples of 188 bytes are about 807 GB, far more than 20 ms can move, so Stop
    // is sure to arrive mid-run.
    SetSource(0xFFFFFFFFu, 188);
    ASSERT_TRUE(Build());
    ASSERT_EQ(control_->Run(), S_OK);
    Sleep(20);
    EXPECT_EQ(control_->Stop(), S_OK);
    // Checked while the graph is still alive: Stop itself must have ended the thread, not the
    // release of the filter.
    EXPECT_EQ(PlatformThreadCount(), threads);
    // And a second run plays again from the first sample.
    ASSERT_EQ(control_->Run(), S_OK);
    Sleep(5);
    EXPECT_EQ(control_->Stop(), S_OK);
    Release();
    EXPECT_EQ(PlatformThreadCount(), threads);
}

// Runs a program with args; its exit status, or -1.
int Spawn(const std::string& program, std::vector<std::string> args)
{
    // args is a private copy, complete before argv takes pointers into its strings; growing it
    // later could leave those pointers dangling.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child killed by a signal also gives -1, which matches none of the expected statuses.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(BenchFilters, RunnerCasesCompleteOnlyWithTheExpectedCount)
{
    const std::string runner = GRAPH_RUNNER;
    const std::string floor = std::filesystem::path(runner).parent_path() / "graph_runner_floor";
    const std::string stream = Path("a.stream"), copy = Path("b.stream"), raw = Path("raw.stream");
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        int status;
    };
    // 188 bytes go out in one write per sample, 64 KiB in two and are read straight into the buffer.
    for (const char* size : {"188", "65536"}) {
        SCOPED_TRACE(size);
        // The order matters: "to file" writes the stream that the later cases read. Only the bench
        // module is registered by the fixture, so the runner registers the monitor and serializer
        // modules when it first needs them. The 301-sample case reads a file holding 300 and must
        // exit with 1; "x" is not a number, so the usage case exits with 2.
        const std::vector<Case> cases = {
            {"pass, log off", runner, {"pass", "--samples", "300", "--size", size}, 0},
            {"pass, log on", runner, {"pass", "--samples", "300", "--size", size, "--log", Path("m.log")}, 0},
            {"to file", runner, {"to-file", "--samples", "300", "--size", size, "--out", stream}, 0},
            {"from file", runner, {"from-file", "--samples", "300", "--size", size, "--in", stream}, 0},
            {"from file, wrong count", runner, {"from-file", "--samples", "301", "--size", size, "--in", stream}, 1},
            {"chain", runner,
             {"chain", "--samples", "300", "--size", size, "--in", stream, "--out", copy, "--log", Path("c.log")}, 0},
            {"floor reads the real file", floor, {"read", "--samples", "300", "--size", size, "--in", stream}, 0},
            {"floor chain", floor, {"chain", "--samples", "300", "--size", size, "--in", stream, "--out", raw}, 0},
            {"usage", runner, {"pass", "--samples", "x"}, 2},
        };
        // EXPECT rather than ASSERT, so one failing case does not hide the results of the others.
        for (const Case& c : cases) EXPECT_EQ(Spawn(c.program, c.args), c.status) << c.what;
        // At 188 bytes, each file should hold 75 + 300 x (15 + 188) = 60,975 bytes. Only sizes are
        // compared here, not contents.
        EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(stream));
        EXPECT_EQ(std::filesystem::file_size(raw), std::filesystem::file_size(stream));
    }
}

}  // namespace
