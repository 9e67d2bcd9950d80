// The tests' own X client and process handling: they watch and drive the
// program the way a user's desktop would, through the X server alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace xt {

using WindowId = unsigned long;  // an X window id, without pulling in Xlib's macros

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(Rgb lhs, Rgb rhs) { return lhs.r == rhs.r && lhs.g == rhs.g && lhs.b == rhs.b; }
    friend bool operator!=(Rgb lhs, Rgb rhs) { return !(lhs == rhs); }
    friend bool operator<(Rgb lhs, Rgb rhs)
    {
        return (lhs.r << 16 | lhs.g << 8 | lhs.b) < (rhs.r << 16 | rhs.g << 8 | rhs.b);
    }
};
std::string to_string(Rgb c);

// What tolvane shows: its window's title and the four colours of its screen.
inline constexpr const char *window_title = "Quenwick Build Confirmation";
inline constexpr Rgb background{245, 245, 245};
inline constexpr Rgb gray{130, 130, 130};
inline constexpr Rgb blue{0, 121, 241};
inline constexpr Rgb red{230, 41, 55};

// Its three lines, top to bottom: what each says and the colour it is drawn in.
struct ScreenLine {
    const char *text;
    Rgb colour;
};
inline constexpr ScreenLine screen_lines[] = {
    {"Tolvane 0.0.1", gray},
    {"GREAT!! Your Native Windows raylib setup is confirmed!", blue},
    {"Press ESC to Quit", red},
};

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left; }
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row by row from the top-left corner
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    bool operator==(const Image &other) const = default;
    std::map<Rgb, long> histogram() const;
    Box bounds_of(Rgb colour) const;  // smallest box holding every pixel of that colour
    bool shows_all_lines() const;     // ink of all three of tolvane's lines is there
    void write_ppm(const std::string &path) const;  // for looking at a failure
    bool write_png(const std::string &path) const;
};

// Reads an RGBA PNG; alpha must be 255 everywhere to compare with the screen.
std::optional<Image> read_png(const std::string &path, std::string *error = nullptr);

// The whole screen as tolvane draws it, every pixel, saved from a real run and
// checked by eye (tests/window/reference/confirmation.png in the source tree).
const std::string &reference_screen_path();
std::optional<Image> load_reference_screen(std::string *error = nullptr);

// Empty when the screen equals the reference pixel for pixel; otherwise where
// it first differs, in reading order, as a person looking for the fault needs
// it: how many pixels differ and the box around them, the first one's x and y,
// the line whose box (in the reference) holds it, and the colour expected and
// got there. A screen of another size says so.
std::string compare_with_reference(const Image &screen, const Image &reference);

// Display name of the tests' X server, from the state file its start step wrote.
std::string &xserver_state_path();
std::string test_display_name();

class Connection {
public:
    explicit Connection(const std::string &display_name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    _XDisplay *raw() const { return display_; }

    // Top-level windows whose title (WM_NAME or _NET_WM_NAME) is exactly this.
    std::vector<WindowId> windows_titled(const std::string &title) const;
    std::optional<WindowId> wait_for_window(const std::string &title, Millis timeout) const;
    std::string title_of(WindowId window) const;
    bool is_viewable(WindowId window) const;
    std::pair<int, int> size_of(WindowId window) const;
    // The minimum and maximum size from WM_NORMAL_HINTS, when both are set.
    std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> size_limits(WindowId window) const;
    Image capture(WindowId window) const;
    std::optional<Rgb> pixel(WindowId window, int x, int y) const;

    // Plays the window manager's part in iconifying and restoring (ICCCM:
    // WM_STATE, then unmap or map), as no window manager runs here.
    void iconify(WindowId window) const;
    void restore(WindowId window) const;

    void focus(WindowId window) const;
    void tap_key(WindowId window, unsigned long keysym, std::optional<unsigned long> modifier = {}) const;
    void send_delete_request(WindowId window) const;  // the window manager's close control
    void press(unsigned long keysym, bool down) const;  // one XTest key event, no delay

private:
    _XDisplay *display_;
};

// Counts the frames a window presents, from X DAMAGE events. Damage that
// follows within 2 ms belongs to the same frame, which may reach the server in
// more than one request.
class FrameCounter {
public:
    FrameCounter(const Connection &x, WindowId window);
    ~FrameCounter();
    FrameCounter(const FrameCounter &) = delete;
    FrameCounter &operator=(const FrameCounter &) = delete;

    std::size_t poll();  // handles pending damage, returns how many events it saw
    void watch(Millis duration);  // polls for that long
    const std::vector<Clock::time_point> &frames() const { return frames_; }
    void reset() { frames_.clear(); }

private:
    const Connection &x_;
    unsigned long damage_ = 0;
    int event_base_ = 0;
    std::vector<Clock::time_point> frames_;
};

// An X server of a test's own (Xvfb), for a test that stops it.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    const std::string &display() const { return display_; }
    void kill_now();

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Exit {
    bool signalled = false;
    int code = 0;  // exit status, or the signal number when signalled
};

class Process {
public:
    struct Options {
        std::vector<std::string> argv;
        std::map<std::string, std::optional<std::string>> env;  // nullopt removes a variable
        std::string cwd;
        std::string stdout_path;  // stdout and stderr go to separate files beside it
    };
    explicit Process(const Options &options);
    ~Process();  // kills a process still running, so no test leaves one behind
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    pid_t pid() const { return pid_; }
    bool group_has_processes() const;  // any process left in its process group
    std::optional<Exit> wait_for_exit(Millis timeout);
    std::optional<Exit> exit() const { return exit_; }
    std::string stdout_text() const;
    std::string stderr_text() const;

private:
    pid_t pid_ = -1;
    std::optional<Exit> exit_;
    std::string stdout_path_, stderr_path_;
};

// CPU time (user + system) a process has used so far, in seconds, and its
// resident memory now, from /proc.
double cpu_seconds(pid_t pid);
long rss_kib(pid_t pid);

std::string read_file(const std::string &path);
std::string make_temp_dir(const std::string &label);

}  // namespace xt
