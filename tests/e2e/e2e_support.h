// What the end-to-end tests share: a temporary folder, starting the real
// corvane binary with a hive and a window directory of the test's own,
// pictures of the screen (PNG snapshots of the headless screen, xwd dumps of
// the SDL2 window), and a person's gestures, played either as an input script
// on the headless screen or with xdotool on the SDL2 window under Xvfb.
// E2E_KEEP=1 keeps the temporary folders (pictures, logs) for a look.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>
#include <wait_until.h>

namespace e2e {

// The limit of a wait on another process (the X server, corvane's window):
// generous, since a loaded machine is slow; a passing run never waits so long.
constexpr int kLimitMs = 60000;

// A folder under /tmp, removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Starts program with args. The environment is this process's without its
// CORVANE_*, DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR entries, then env.
// Returns the process id, or 0 when it could not start.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env);

// The exit code, or -1 when the process did not end within the time (it is
// killed then) or was ended by a signal.
int WaitExit(pid_t pid, int seconds);

// The environment of a viewer of one test: its hive and window directory in
// folder, no sound device.
std::vector<std::string> ViewerEnvironment(const TempFolder& folder);

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBrown{128, 80, 0};

// A picture of the screen or of a window, read from a PNG file or an xwd dump
// (32 bits a pixel, as Xvfb's 24-bit screens give).
class Picture {
public:
    bool Load(const std::string& path); // by extension: ".xwd", else PNG
    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgb At(int x, int y) const;
    // Pixels of colour in the rectangle [x0, x1) x [y0, y1).
    int Count(Rgb colour, int x0, int y0, int x1, int y1) const;
    // Saturated pixels in the rectangle: video colour bars, never the view's
    // own colours (red pins excepted).
    int Vivid(int x0, int y0, int x1, int y1) const;

private:
    bool LoadPng(const std::string& path);
    bool LoadXwd(const std::string& path);
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> rgb_; // 3 bytes a pixel, rows top down
};

// What a person does, in order and in real time. Coordinates are screen
// pixels of the 240x320 device screen, durations milliseconds.
class Gestures {
public:
    Gestures& Wait(int ms);
    Gestures& Tap(int x, int y);
    Gestures& Hold(int x, int y, int ms); // tap and hold
    Gestures& Text(const std::string& text);
    Gestures& Key(const std::string& name); // RETURN, ESCAPE
    Gestures& Look(const std::string& name); // a picture of the screen, named
    Gestures& Then(const Gestures& more);

    // As an input script of the headless screen; Look writes folder/name.png.
    std::string Script(const TempFolder& folder) const;

    struct Step {
        enum Kind { Wait, Tap, Hold, Text, Key, Look } kind;
        int x = 0, y = 0, ms = 0;
        std::string text;
    };
    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

// The viewer's menu bar as a person uses it: the "Graph" soft key's State >
// Run and Stop, Exit, Build > Render Pin, New, Insert Filter, Graph File >
// Open Graph..., Save Graph... and Save Picture...; and the Video Window's
// "Show Graph" soft key.
Gestures RunFromMenu();
Gestures StopFromMenu();
Gestures ExitFromMenu();
Gestures RenderPinFromMenu();
Gestures NewFromMenu();
Gestures InsertFilterFromMenu();
Gestures OpenGraphFromMenu();
Gestures SaveGraphFromMenu();
Gestures SavePictureFromMenu();
// Types path into a file dialog's Name box and confirms it.
Gestures NameFile(const std::string& path);
Gestures ShowGraph();

// On the sample clip's rendered graph: "Tarn Monitor" inserted on the line
// between the splitter and the video decoder with its log named log, then
// "Serial to File" inserted after the decoder with its file named stream;
// the message box that the renderer could not be reconnected is closed.
// Looks "monitored" and "reconnect" on the way.
Gestures MonitorAndSerialToFile(const std::string& log, const std::string& stream);

// True when Xvfb, xdotool and xwd are all on the path.
bool HaveXvfbTools();

// Xvfb on a display of its own, with corvane's SDL2 window in it.
class XvfbRun {
public:
    XvfbRun() = default;
    ~XvfbRun();
    XvfbRun(const XvfbRun&) = delete;
    XvfbRun& operator=(const XvfbRun&) = delete;

    // Starts the display and corvane with args; true once its window is there.
    bool Start(const std::string& corvane, const TempFolder& folder, const std::vector<std::string>& args);
    // Plays the gestures with xdotool; Look writes folder/name.xwd.
    void Play(const Gestures& gestures);
    // The window as it is now.
    bool Dump(Picture& picture);
    // Waits until the window shows a picture for which ready() holds.
    // Gives up after kLimitMs.
    template <class Ready> bool WaitFor(Picture& picture, Ready ready)
    {
        return test_support::WaitUntil([&] { return Dump(picture) && picture.Width() == 240 && ready(picture); },
                                       std::chrono::milliseconds(kLimitMs));
    }
    // corvane's exit code (see WaitExit); it is ended when the run ends first.
    int WaitCorvane(int seconds);

private:
    void X(const std::string& command) const; // an X client on this display
    static void Pause(int ms);

    pid_t xvfb_ = 0, corvane_ = 0;
    std::string display_, window_, folder_;
};

} // namespace e2e
