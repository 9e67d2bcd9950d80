// The one interface between the portable core and a desktop: starting the
// program, finding its window, reading the window's pixels, pressing keys and
// using the close control. Each backend fills it in for one windowing system
// (x11/desktop.cpp, win32/desktop.cpp); everything the core decides from what
// it sees is written once, in core/, the waits for the window among it
// (waits.h).
#pragma once

#include "picture.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace drive {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// A check that failed: the case or verb stops and says what it saw.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string &what);

// How a process ended.
struct Exit {
    bool signalled = false;  // POSIX: ended by a signal
    long code = 0;           // the exit status, or the signal's number
};
// "status 0", "signal 11 (SIGSEGV)", or on Windows "status 0xC0000005 (an
// access violation: it crashed)".
std::string describe(const Exit &exit);
// The exit code of a program that was not signalled, as it gave it: 0 to 255,
// or a Windows NTSTATUS code as the unsigned 32-bit value it is, whether it
// was read into a 32-bit long (negative) or a wider one.
unsigned long status_code(long code);
// A status as the messages give it: "3", or "0xC0000005" above 255.
std::string status_number(unsigned long code);
// "SIGSEGV" for the platform's number of it; empty for a number it has none for.
std::string signal_name(long number);

// The program under test, started with its standard output and error in
// files of their own. It never outlives the driver: destroying it, or the
// driver ending in any way, ends it.
class Program {
public:
    virtual ~Program() = default;
    virtual long pid() const = 0;
    virtual std::optional<Exit> exit() = 0;  // without waiting
    virtual std::optional<Exit> wait_for_exit(Millis limit) = 0;
    virtual void kill() = 0;  // at once, with all it started
    // Asks it to end, then kills it when it has not within seconds; says
    // how it was asked, for a report ("SIGTERM", "TerminateProcess").
    virtual std::string stop() = 0;
    // Whether anything it started is still running (its process group, its
    // job), so that a case can check nothing is left behind.
    virtual bool leaves_processes() const = 0;
    // What it started that still runs once it has ended, each as "name (pid
    // N)": its group or job, and (POSIX) what it detached, which comes back
    // to the driver when its parent ends. stop_left_running ends them.
    virtual std::vector<std::string> left_running() = 0;
    virtual void stop_left_running() = 0;
    virtual std::string stdout_text() const = 0;  // CR LF line ends as LF
    virtual std::string stderr_text() const = 0;
};

struct Launch {
    std::vector<std::string> launcher;  // what runs the program, if anything (valgrind)
    std::filesystem::path program;
    std::vector<std::string> args;  // UTF-8
    std::filesystem::path cwd;
    // Empty: the driver's own; the same path for both: one file, as 2>&1.
    std::filesystem::path stdout_path, stderr_path;
    // Added to (or, nullopt, removed from) the driver's own environment.
    std::map<std::string, std::optional<std::string>> env;
};
// Per OS: posix/process.cpp, win32/process.cpp.
std::unique_ptr<Program> start_program(const Launch &launch);

using WindowHandle = std::uintptr_t;

struct WindowShape {
    int client_width = 0, client_height = 0;
    int left = 0, top = 0;  // the client area's corner on the screen
    // Empty when the user cannot resize it; else what lets them.
    std::string resizable;
};

enum class Key { escape, f12, control };

class Desktop {
public:
    virtual ~Desktop() = default;
    // "the X display :1", "the Windows desktop": for messages.
    virtual std::string name() const = 0;
    // The visible top-level windows of that process.
    virtual std::vector<WindowHandle> windows_of(const Program &program) = 0;
    // The visible top-level windows with exactly this title, whoever shows
    // them (a window another process started).
    virtual std::vector<WindowHandle> windows_titled(const std::string &title) = 0;
    virtual std::string title_of(WindowHandle window) = 0;  // UTF-8
    virtual bool is_open(WindowHandle window) = 0;           // still there and visible
    virtual WindowShape shape_of(WindowHandle window) = 0;
    // The client area's pixels; none when the desktop gives none for this
    // window (some Windows desktops for an OpenGL window).
    virtual std::optional<Image> capture(WindowHandle window) = 0;
    // One pixel of the client area, read without the cost of the whole;
    // none when it cannot be read.
    virtual std::optional<Rgb> pixel(WindowHandle window, int x, int y) = 0;
    // Whether all of the client area lies on the screen: where it does not,
    // capture gives black for the rest, and the screen is read another way.
    virtual bool wholly_on_screen(WindowHandle window) = 0;
    // How capture read the pixels, for a message ("XGetImage", "PrintWindow").
    virtual std::string capture_method() const = 0;
    // Frames the window has presented since it was first watched, where the
    // desktop can tell (X DAMAGE); none where it cannot.
    virtual std::optional<std::size_t> frames_presented(WindowHandle window) = 0;
    // Frames a second the window presents over OVER (X: DAMAGE; Windows: the
    // messages its thread takes, once a frame as it polls its events); none
    // where the desktop cannot tell.
    virtual std::optional<double> frame_rate(WindowHandle window, Millis over) = 0;
    // Whether frame_rate counts the frames alone (X DAMAGE), so that both of
    // its bounds tell; false where it may count more (Windows: a thread takes
    // a sent message at every look at its queue, once a frame at the least,
    // more while other messages wait there, as in a Wine prefix's first start).
    virtual bool frame_rate_counts_frames_alone() const = 0;
    // Presses the keys in order and releases them in reverse, held long
    // enough for a program drawing 60 frames a second to see the press.
    virtual void press(WindowHandle window, const std::vector<Key> &keys) = 0;
    // The window's close control, as the window manager sends it.
    virtual void close(WindowHandle window) = 0;
    // The folder as the program names it in its log (Wine: "Z:\...").
    virtual std::string logged_path(const std::filesystem::path &folder) const = 0;
};

// The desktop of this platform: on X11 the display named (the environment's
// DISPLAY when empty), which must answer within the limit; on Windows the
// interactive desktop.
std::unique_ptr<Desktop> open_desktop(const std::string &display, Millis answer_limit);
// What the driver does when the desktop's connection is lost (X: its server
// ended), before it ends with that status: the connection cannot be used
// again, so a confirm writes its report from what it has. None: end at once.
using LostDesktop = int (*)();
void on_desktop_lost(LostDesktop handler);

// From catch_interruptions() on, an interruption (POSIX: SIGINT, SIGTERM or
// SIGHUP; Windows: Ctrl+C, Ctrl+Break, the console closing) no longer ends
// the driver: interruption() names it ("SIGINT", "CTRL_C_EVENT"), and every
// wait of the core ends with an Interrupted failure, so that the driver
// stops what it started and says so. Per OS, beside start_program.
void catch_interruptions();
std::string interruption();
struct Interrupted : Failure {
    using Failure::Failure;
};
// Throws Interrupted once an interruption came.
void check_interruption();

// Text of a path in UTF-8 whatever the platform's narrow encoding.
std::string utf8_of(const std::filesystem::path &path);
std::filesystem::path path_of_utf8(const std::string &text);

}  // namespace drive
