/*
 * Drives the corvane binary from outside and reads back what it showed. A Gestures object records
 * steps without performing them; Script then writes them as text for the headless screen, while
 * XvfbRun::Play carries them out one by one as xdotool and xwd commands. Either way a Look step
 * leaves a picture file in the test's folder, which Picture loads into plain RGB for checks by
 * pixel. XvfbRun::Start has to succeed before Play or Dump, since it finds the display and the
 * window both work on.
 */
#include "e2e_support.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX has the program declare this itself; no header is bound to do it.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

// mkdtemp overwrites the six X's in pattern with the name it made. When it fails path_ stays
// empty, and Path("a") is then "/a", at the root.
TempFolder::TempFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The empty check covers a folder that was never made. With the error_code a failed removal
    // doesn't throw, which in a destructor would end the test program.
    if (!path_.empty()) if (!getenv("E2E_KEEP")) fs::remove_all(path_, ignored);
}

// The inherited entries are dropped before env is added, so a name such as DISPLAY can't stand in
// the environment twice with the inherited value first. The program is started by its path as
// given; posix_spawn doesn't search PATH.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    auto ours = [](const std::string& entry) {
        // Matched at the start of the entry only. "CORVANE_" has no equals sign and so takes the
        // whole family of names, while "DISPLAY=" takes just that variable and leaves
        // WAYLAND_DISPLAY to its own prefix.
        for (const char* prefix : {"CORVANE_", "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="})
            if (entry.rfind(prefix, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (!ours(*e)) environment.push_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // These hold bare pointers into argv and environment, so neither vector may change from here
    // until posix_spawn has returned. Both arrays must end in a null pointer.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    for (auto& e : environment) cenv.push_back(e.data());
    cargv.push_back(nullptr);
    cenv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, cargv.data(), cenv.data()) == 0 ? pid : 0;
}

// Asks every 20 ms whether the process has ended. The question comes before the time check, so
// even with seconds 0 a process that has already ended still gives its real exit code.
int WaitExit(pid_t pid, int seconds)
{
    // Spawn's failure value 0 ends here. Passed on, kill(0, SIGKILL) would hit the test's own
    // process group.
    if (pid <= 0) return -1;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            // Waits without a limit, since SIGKILL can't be ignored, and reaps the child so that
            // no zombie stays behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> ViewerEnvironment(const TempFolder& folder)
{
    // A window directory of the test's own: viewers of other tests or of the
    // user are never taken for a first instance.
    return {"CORVANE_REGISTRY=" + folder.Path("registry.db"), "XDG_RUNTIME_DIR=" + folder.path(),
            "CORVANE_AUDIO=none"};
}

// ---- Pictures -------------------------------------------------------------------

bool Picture::Load(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".xwd") == 0 ? LoadXwd(path) : LoadPng(path);
}

bool Picture::LoadPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // libpng's simplified reading goes in this order: begin fills in the size, the format is
    // chosen, and only then does PNG_IMAGE_SIZE give the right buffer size, here 3 bytes a pixel.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    width_ = int(image.width);
    height_ = int(image.height);
    rgb_.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb_.data(), 0, nullptr) != 0;
}

// An xwd dump starts with a header of 4-byte fields, read here most significant byte first. The
// window's name and a colour table follow, then the pixels.
bool Picture::LoadXwd(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
    // 100 bytes are 25 fields; the last one read below is field 19, bytes 76 to 79.
    if (data.size() < 100) return false;
    auto field = [&](int i) {
        const unsigned char* p = data.data() + i * 4;
        return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    uint32_t headerSize = field(0), bitsPerPixel = field(11), colours = field(19);
    bool msbFirst = field(7) != 0;
    // A row may be padded, so rows are stepped by this length and not by width times 4.
    uint32_t bytesPerLine = field(12);
    width_ = int(field(4));
    height_ = int(field(5));
    // headerSize includes the window's name, and a colour table entry is 12 bytes. A header of 110
    // bytes with 256 colours puts the first pixel at 110 + 3072 = 3182.
    size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    if (bitsPerPixel != 32 || data.size() < pixels + size_t(bytesPerLine) * height_) return false;
    rgb_.resize(size_t(width_) * height_ * 3);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const unsigned char* p = data.data() + pixels + size_t(y) * bytesPerLine + size_t(x) * 4;
            // Pixels have their own byte order, apart from the header's. Least significant first,
            // the bytes 00 50 80 00 give v = 0x00805000, thus red 128, green 80, blue 0, which is
            // kBrown.
            uint32_t v = msbFirst ? uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                                  : uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
            unsigned char* out = rgb_.data() + (size_t(y) * width_ + x) * 3;
            out[0] = v >> 16 & 0xFF;
            out[1] = v >> 8 & 0xFF;
            out[2] = v & 0xFF;
        }
    return true;
}

Rgb Picture::At(int x, int y) const
{
    // No real pixel has this value, so a point outside the picture never equals a real colour, and
    // Count and Vivid may be given a rectangle that reaches over the edge.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
    size_t i = (size_t(y) * width_ + x) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

int Picture::Count(Rgb colour, int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += At(x, y) == colour;
    return n;
}

int Picture::Vivid(int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb c = At(x, y);
            // The spread between the strongest and weakest channel must exceed 150. White and
            // greys have 0 and kBrown has 128 - 0 = 128, so none of them count; pure red has 255
            // and is left out by name, but only that exact red.
            n += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 150 && !(c == Rgb{255, 0, 0});
        }
    return n;
}

// ---- Gestures -------------------------------------------------------------------

Gestures& Gestures::Wait(int ms)
{
    // The values follow Step's order: kind, x, y, ms, text. What a kind doesn't use stays 0 or
    // empty. Returning *this is what lets calls be chained.
    steps_.push_back({Step::Wait, 0, 0, ms, {}});
    return *this;
}
Gestures& Gestures::Tap(int x, int y)
{
    steps_.push_back({Step::Tap, x, y, 0, {}});
    return *this;
}
Gestures& Gestures::Hold(int x, int y, int ms)
{
    steps_.push_back({Step::Hold, x, y, ms, {}});
    return *this;
}
Gestures& Gestures::Text(const std::string& text)
{
    steps_.push_back({Step::Text, 0, 0, 0, text});
    return *this;
}
Gestures& Gestures::Key(const std::string& name)
{
    steps_.push_back({Step::Key, 0, 0, 0, name});
    return *this;
}
Gestures& Gestures::Look(const std::string& name)
{
    steps_.push_back({Step::Look, 0, 0, 0, name});
    return *this;
}

// Copies the steps, so more may be a temporary. It must not be this same object: a vector can't
// insert a range of its own.
Gestures& Gestures::Then(const Gestures& more)
{
    steps_.insert(steps_.end(), more.steps_.begin(), more.steps_.end());
    return *this;
}

// Screen points: the "Graph" soft key at (180, 306); in its menu "New",
// "Insert Filter", "Build", "State", "Graph File" and "Exit";
// in the submenus "Render Pin", "Run", "Stop", "Open Graph...", "Save
// Graph..." and "Save Picture...".
Gestures RunFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(170, 182).Wait(300).Tap(100, 182); }
// Like the other menu gestures it starts from a closed menu and ends with its last tap, without a
// wait. The caller adds the wait that the result needs.
Gestures StopFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(170, 182).Wait(300).Tap(100, 222); }
Gestures ExitFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(162, 282); }
Gestures RenderPinFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(170, 162).Wait(300).Tap(60, 202); }
Gestures NewFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(162, 75); }
Gestures InsertFilterFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(185, 115); }
Gestures OpenGraphFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(170, 262).Wait(300).Tap(60, 248); }
Gestures SaveGraphFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(170, 262).Wait(300).Tap(60, 268); }
Gestures SavePictureFromMenu() { return Gestures().Tap(180, 306).Wait(300).Tap(170, 262).Wait(300).Tap(60, 288); }
// The file dialogs' Name box.
Gestures NameFile(const std::string& path) { return Gestures().Tap(140, 253).Text(path).Key("RETURN"); }

// Screen points: the middle of the line from the splitter's first output to
// the video decoder, and "Insert Here" in its context menu; the Select
// dialog's rows ("Tarn Monitor", "Serial to File", the pin "Output") and its
// default button; the video decoder's box once the monitor is in, and
// "Insert After" in its context menu; the message box's OK.
Gestures MonitorAndSerialToFile(const std::string& log, const std::string& stream)
{
    Gestures g;
    // Nothing here checks what the screen shows; the waits alone give each menu or dialog time to
    // open before the next tap.
    g.Hold(79, 85, 800).Wait(500).Tap(120, 135).Wait(1500);
    g.Tap(50, 137).Wait(300).Tap(161, 204).Wait(1500);
    g.Then(NameFile(log)).Wait(1500).Look("monitored");
    // Insert After the decoder: its output pin, "Serial to File", the file
    // named; the renderer's connection is taken, and the sink has no output
    // to reconnect it to, which the message box says.
    g.Hold(150, 70, 800).Wait(500).Tap(150, 140).Wait(1000);
    g.Tap(40, 77).Wait(300).Tap(161, 204).Wait(1000);
    g.Tap(50, 122).Wait(300).Tap(161, 204).Wait(1500);
    g.Then(NameFile(stream)).Wait(1500).Look("reconnect");
    // Until the box is closed it covers the graph, so this comes after the "reconnect" picture and
    // before any further gesture.
    g.Tap(120, 183).Wait(800);
    return g;
}
Gestures ShowGraph() { return Gestures().Tap(60, 306); }

// One command a line: Hold(79, 85, 800) becomes "hold 79 85 800". Text is written as it is, so a
// line break in it would start a new command.
std::string Gestures::Script(const TempFolder& folder) const
{
    std::string script;
    auto point = [](const Step& s) { return std::to_string(s.x) + " " + std::to_string(s.y); };
    for (const Step& s : steps_) {
        switch (s.kind) {
        case Step::Wait: script += "wait " + std::to_string(s.ms); break;
        case Step::Tap: script += "tap " + point(s); break;
        case Step::Hold: script += "hold " + point(s) + " " + std::to_string(s.ms); break;
        case Step::Text: script += "text " + s.text; break;
        case Step::Key: script += "key " + s.text; break;
        case Step::Look: script += "snapshot " + folder.Path(s.text + ".png"); break;
        }
        script += "\n";
    }
    return script;
}

// ---- Xvfb -----------------------------------------------------------------------

namespace {

bool OnPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// What the command prints, without the line ends at its close. The exit status is dropped, so a
// caller sees a failure only as empty text.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    // For text that is empty or all line ends the search gives npos, and npos + 1 wraps to 0,
    // which erases everything.
    text.erase(text.find_last_not_of("\n") + 1);
    return text;
}

// text as one shell word.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string XKeyName(const std::string& name)
{
    if (name == "RETURN" || name == "ENTER") return "Return";
    if (name == "ESCAPE" || name == "ESC") return "Escape";
    if (name == "THOME" || name == "WIN") return "super"; // the device's Home key
    return name;
}

} // namespace

bool HaveXvfbTools() { return OnPath("Xvfb") && OnPath("xdotool") && OnPath("xwd"); }

// Reads fd until a line has come or the limit has passed; the line without
// its end, "" at the limit or at the end of the input.
static std::string ReadLine(int fd, int limitMs)
{
    // Fixed once for the whole line, so input that trickles in can't stretch the limit.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return "";
        char buffer[64];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return "";
        line.append(buffer, size_t(n));
    }
    return line.substr(0, line.find('\n'));
}

// Each step needs the one before: the server's number names the display, corvane connects to it,
// and the search finds its window. After a false return the destructor still ends whatever was
// started.
bool XvfbRun::Start(const std::string& corvane, const TempFolder& folder, const std::vector<std::string>& args)
{
    folder_ = folder.path();
    // -displayfd: the server takes a display nobody holds and writes its
    // number to our pipe once it accepts clients.
    int fds[2];
    // Close-on-exec keeps both ends out of the children. The copy that adddup2 makes as descriptor
    // 1 lacks the flag and stays open in the server, matching "-displayfd 1".
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string xvfb = Output("command -v Xvfb");
    std::vector<std::string> xargs = {xvfb, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    std::vector<char*> cargs;
    for (auto& a : xargs) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    bool spawned = posix_spawn(&xvfb_, xvfb.c_str(), &actions, nullptr, cargs.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // With our writing end closed, a server that dies early ends the input, and ReadLine returns
    // at once instead of using up the limit.
    close(fds[1]);
    std::string number = spawned ? ReadLine(fds[0], kLimitMs) : "";
    close(fds[0]);
    // After a failed posix_spawn the id is unspecified; 0 keeps the destructor from signalling
    // some other process.
    if (!spawned) xvfb_ = 0;
    if (number.empty()) return false;
    display_ = ":" + number;
    // SDL2's start-up leaves a block in libdbus that leak checkers report; not ours.
    // intercept_tls_get_addr=0 as for every test program (reason in cmake/Corvane.cmake).
    std::ofstream(folder.Path("lsan.supp")) << "leak:libdbus-1.so\n";
    std::vector<std::string> env = ViewerEnvironment(folder);
    env.insert(env.end(), {"DISPLAY=" + display_, "CORVANE_PRESENTER=sdl", "CORVANE_SCALE=1",
                           "LSAN_OPTIONS=suppressions=" + folder.Path("lsan.supp") + ":intercept_tls_get_addr=0"});
    corvane_ = Spawn(corvane, args, env);
    // Mapped, not only created: input and dumps need a viewable window.
    window_ = Output("DISPLAY=" + display_ + " timeout " + std::to_string(kLimitMs / 1000) +
                     " xdotool search --sync --onlyvisible --name '^Corvane$' | head -1");
    return corvane_ != 0 && !window_.empty();
}

// Clearing corvane_ tells the destructor that the process has been reaped, as its id may by then
// belong to another. A second call gives -1.
int XvfbRun::WaitCorvane(int seconds)
{
    int code = WaitExit(corvane_, seconds);
    corvane_ = 0;
    return code;
}

// corvane goes first, while its display still exists; the limit of 0 seconds kills it almost at
// once if it still runs.
XvfbRun::~XvfbRun()
{
    if (corvane_) WaitCorvane(0);
    if (xvfb_) {
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
    }
}

// Returns when the command has ended, which keeps the steps in order. A failure goes unreported
// and shows only in later pictures. The DISPLAY prefix reaches one command, so command must be a
// single one.
void XvfbRun::X(const std::string& command) const
{
    std::system(("DISPLAY=" + display_ + " " + command + " >/dev/null 2>&1").c_str());
}

void XvfbRun::Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void XvfbRun::Play(const Gestures& gestures)
{
    using Step = Gestures::Step;
    // --window makes the point relative to the window's corner, so it doesn't matter where on the
    // 640x480 screen the window lies.
    auto move = [&](const Step& s) {
        return "xdotool mousemove --window " + window_ + " " + std::to_string(s.x) + " " + std::to_string(s.y);
    };
    for (const Step& s : gestures.steps()) {
        switch (s.kind) {
        case Step::Wait: Pause(s.ms); break;
        case Step::Tap: X(move(s) + " click 1"); break;
        case Step::Hold:
            // One xdotool call holds the press, the pause and the release, so no process start
            // adds to the hold. Its sleep takes seconds: 800 ms becomes 0.800000.
            X(move(s) + " mousedown 1 sleep " + std::to_string(s.ms / 1000.0) + " mouseup 1");
            break;
        // The keyboard goes where the pointer is: the last tap was on the window.
        case Step::Text: X("xdotool type --delay 20 -- " + Quoted(s.text)); break;
        case Step::Key: X("xdotool key " + XKeyName(s.text)); break;
        case Step::Look: X("xwd -silent -id " + window_ + " -out " + Quoted(folder_ + "/" + s.text + ".xwd")); break;
        }
    }
}

// Each call overwrites the same file, which WaitFor relies on while it polls. A Look named
// "window" would share that file.
bool XvfbRun::Dump(Picture& picture)
{
    std::string path = folder_ + "/window.xwd";
    X("xwd -silent -id " + window_ + " -out " + Quoted(path));
    return picture.Load(path);
}

} // namespace e2e
