// The main window attached to a graph that another program runs: corvane-cli
// runs a synthetic camera in a child process; the window lists it in the
// Attach dialog (and nothing when only its own graphs are published), shows
// its filters and connections read-only with the rates of its counters, runs
// and pauses it, detaches on New, and empties with a message when it ends;
// and it reads a graph again when its topology changes.
#include "attach_dialog.h"
#include "dialog_driver.h"
#include "main_window.h"
#include "resources.h"
#include "viewer_fixture.h"

#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wait_until.h>

extern char** environ;

namespace corvane::test {
namespace {

using test_support::WaitUntil;

constexpr int kMessageBoxText = 0xFFFF; // the message box's text control

// corvane-cli running a synthetic camera into a null renderer until stopped,
// with a hive of its own; it inherits the test's XDG_RUNTIME_DIR, where its
// graph is published.
class CameraRun {
public:
    explicit CameraRun(const std::string& folder)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 17) != "CORVANE_REGISTRY=") env.emplace_back(*e);
        env.push_back("CORVANE_CAMERAS=1");
        env.push_back("CORVANE_REGISTRY=" + folder + "/child.db");
        std::vector<std::string> args = {CORVANE_CLI_PATH, "run", "CAM1:", "--no-video"};
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        for (std::string& e : env)
            envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~CameraRun()
    {
        if (pid_ <= 0) return;
        if (!Ended()) kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    int Pid() const { return pid_; }
    // Asks it to stop and end, as Ctrl-C does.
    void Interrupt() { kill(pid_, SIGINT); }
    bool Ended()
    {
        if (reaped_) return true;
        int status = 0;
        reaped_ = waitpid(pid_, &status, WNOHANG) == pid_;
        if (reaped_) pid_ = -1;
        return reaped_;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

class AttachTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (IsSkipped()) return;
        folder_ = std::filesystem::path(getenv("CORVANE_REGISTRY")).parent_path().string();
    }
    void TearDown() override
    {
        for (auto& [id, step] : Steps())
            KillTimer(nullptr, id);
        Steps().clear();
        child_.reset();
        MainWindowFixture::TearDown();
    }
    // Starts the camera run and waits until the viewer sees its graph published and running.
    std::string StartChild()
    {
        child_ = std::make_unique<CameraRun>(folder_);
        std::string address;
        EXPECT_TRUE(WaitUntil([&] {
            for (const graphfile::PublishedGraph& g : OtherProgramsGraphs())
                if (g.pid == child_->Pid() && g.state == "running")
                    address = g.Address(); // built, connected and running
            return !address.empty();
        })) << "the camera run's graph is published";
        return address;
    }
    // One tick of the rate timer, then the paint it asked for.
    void Tick()
    {
        SendMessageW(main_->Handle(), WM_TIMER, kRateTimer, 0);
        UpdateWindow(main_->Handle());
    }
    bool Greyed(UINT command)
    {
        HMENU menu = HMENU(SendMessageW(main_->MenuBar(), SHCMBM_GETSUBMENU, 0, kCmdMenuBarPopup));
        return menu && (GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    // The other program's state, read through a client of the test's own.
    std::string ChildState(const std::string& address)
    {
        std::string error;
        auto client = graphfile::AttachedGraph::Connect(address, &error);
        return client ? client->Info().state : error;
    }
    // Runs the Attach command; step sees the dialog and ends it.
    void RunAttachDialog(std::function<void(HWND)> step)
    {
        bool guardFired = false;
        const UINT_PTR guard = Later(20000, [&] {
            if (HWND d = OpenDialog(u"Attach")) {
                guardFired = true;
                SendMessageW(d, WM_CLOSE, 0, 0);
            }
        });
        Later(100, [step] {
            if (HWND d = OpenDialog(u"Attach")) step(d);
        });
        Command(kCmdAttach);
        Cancel(guard);
        EXPECT_FALSE(guardFired) << "the dialog was left open";
    }

    std::string folder_;
    std::unique_ptr<CameraRun> child_;
};

const UINT kEditingItems[] = {kCmdInsertFilter, kCmdRenderFile,      kCmdConnectPin, kCmdConnectDirect,
                              kCmdRenderPin,    kCmdAddSourceFilter, kCmdOpenGraph,  kCmdSaveGraph,
                              kCmdSavePicture,  kCmdExportGraphviz};

TEST_F(AttachTest, ShowsTheOtherGraphReadOnlyWithItsRatesAndRunsAndPausesIt)
{
    const std::string address = StartChild();
    ASSERT_FALSE(address.empty());
    ASSERT_TRUE(main_->AttachTo(address));
    UpdateWindow(main_->Handle());
    EXPECT_EQ(RowNames(main_->Model()),
              (std::vector<std::vector<std::u16string>>{{u"Video Capture CAM1:", u"Null Renderer"}}));
    ASSERT_EQ(main_->Model().connections.size(), 1u);
    IPin* input = main_->Model().connections[0].inputPin.get();
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(input->ConnectionMediaType(&type), S_OK) << "Pin Info shows the agreed type";
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    CoTaskMemFree(type.pbFormat);
    EXPECT_EQ(main_->StatusText(), u"Attached to corvane-cli (pid " +
                                       graphfile::Utf16(std::to_string(child_->Pid())) + u"): running");
    for (UINT item : kEditingItems)
        EXPECT_TRUE(Greyed(item)) << item;
    EXPECT_FALSE(Greyed(kCmdRun));
    EXPECT_FALSE(Greyed(kCmdNew));

    // The rate needs two reads of a count that grew in between.
    ASSERT_TRUE(WaitUntil([&] {
        Tick();
        const ConnectionRate* rate = main_->Rates().Find(input);
        return rate && rate->perSecond && *rate->perSecond > 0.0;
    })) << "the camera's samples are counted on the line";

    Command(kCmdPause);
    EXPECT_EQ(main_->ViewState(), State_Paused);
    EXPECT_EQ(ChildState(address), "paused");
    Command(kCmdRun);
    EXPECT_EQ(main_->ViewState(), State_Running);
    EXPECT_EQ(ChildState(address), "running");

    Command(kCmdNew);
    EXPECT_EQ(main_->Attachment(), nullptr);
    EXPECT_EQ(GetGraphState(main_->Graph()), State_Stopped) << "a graph of the window's own again";
    UpdateWindow(main_->Handle());
    EXPECT_TRUE(main_->Model().rows.empty());
    for (UINT item : kEditingItems)
        EXPECT_FALSE(Greyed(item)) << item;
    EXPECT_EQ(ChildState(address), "running") << "detaching leaves the other program alone";
}

TEST_F(AttachTest, TheDialogListsOtherProgramsOnlyAndTheirEndEmptiesTheView)
{
    std::u16string prompt;
    std::vector<ListEntry> entries;
    RunAttachDialog([&](HWND d) {
        prompt = ItemText(d, kAttachPrompt);
        entries = ListEntries(d, kAttachList);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(prompt, kNoPublishedGraphs) << "the window's own graphs are not offered";
    EXPECT_TRUE(entries.empty());

    const std::string address = StartChild();
    ASSERT_FALSE(address.empty());
    const std::u16string label =
        u"corvane-cli (pid " + graphfile::Utf16(std::to_string(child_->Pid())) + u")";
    RunAttachDialog([&](HWND d) {
        entries = ListEntries(d, kAttachList);
        SendDlgItemMessageW(d, kAttachList, LB_SETCURSEL, 0, 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(kAttachChoose, BN_CLICKED), 0);
    });
    ASSERT_FALSE(entries.empty());
    std::u16string line; // the graph's line, wrapped into rows that all name it
    for (const ListEntry& e : entries) {
        EXPECT_EQ(e.data, 0);
        line += line.empty() ? e.text : e.text.substr(1); // a continuation row starts with two spaces
    }
    EXPECT_EQ(line, label + u": 2 filters, running");
    ASSERT_NE(main_->Attachment(), nullptr);

    child_->Interrupt();
    ASSERT_TRUE(WaitUntil([&] { return child_->Ended(); }));
    std::u16string told;
    // The tick that finds the program gone shows the message box; it is read and closed from inside.
    const std::function<void()> answer = [&] {
        HWND box = OpenDialog(u"Attach");
        if (box && !GetDlgItem(box, kAttachList)) {
            told = ItemText(box, kMessageBoxText);
            SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        } else {
            Later(20, answer);
        }
    };
    Later(20, answer);
    ASSERT_TRUE(WaitUntil([&] {
        Tick();
        return main_->Attachment() == nullptr;
    }));
    ASSERT_TRUE(WaitUntil([&] {
        Pump();
        return !told.empty();
    }));
    EXPECT_EQ(told, label + u" has ended.");
    UpdateWindow(main_->Handle());
    EXPECT_TRUE(main_->Model().rows.empty());
}

// The fixture's own graph is published too (by this process): attached to it
// through its address, the view follows a filter added to it.
TEST_F(AttachTest, AChangedTopologyIsReadAgain)
{
    ComPtr<IBaseFilter> source = Add(u"S", "o");
    ComPtr<IBaseFilter> renderer = Add(u"R", "i");
    Connect(OutputPin(source, 0), InputPin(renderer, 0));
    std::string address;
    for (const graphfile::PublishedGraph& g : graphfile::ListPublishedGraphs())
        if (g.pid == int(getpid()) && g.filters == 2) address = g.Address();
    ASSERT_FALSE(address.empty());
    ASSERT_TRUE(main_->AttachTo(address));
    UpdateWindow(main_->Handle());
    EXPECT_EQ(RowNames(main_->Model()), (std::vector<std::vector<std::u16string>>{{u"S", u"R"}}));

    ComPtr<IBaseFilter> added = Add(u"X", "i");
    EXPECT_TRUE(WaitUntil([&] {
        Tick();
        return RowNames(main_->Model()) == std::vector<std::vector<std::u16string>>{{u"S", u"R"}, {u"X"}};
    })) << "the new filter shows in the unconnected row";
    Command(kCmdNew);
}

} // namespace
} // namespace corvane::test
