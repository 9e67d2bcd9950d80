// What the setup report asks of the machine beyond the build's files and the
// library's log: the display the program ran on (the OpenGL it offers, its
// colour depth and size, whose server it is), a Wayland display's socket,
// what a command prints, the driver's own environment and who the user is. Per platform: x11/probe.cpp
// asks glxinfo, xdpyinfo and /proc; win32/probe.cpp knows none of it, and
// the report then leaves out what needed it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace drive {

// Changes to the driver's own environment (nullopt removes a variable), as
// Launch::env has them: the program's environment, which the display's tools
// are run with too.
using Environment = std::map<std::string, std::optional<std::string>>;

struct ScreenSize {
    int width = 0, height = 0;
};

// What connecting to a Unix socket found.
enum class SocketState { answers, silent, missing, unknown };

class Probe {
public:
    virtual ~Probe() = default;
    // What `glxinfo -B` prints on the display, its errors included; none when
    // it cannot be run.
    virtual std::optional<std::string> glx_info(const std::string &display, const Environment &env) = 0;
    // Why glx_info gives none, in the words of a cause.
    virtual std::string glx_info_missing() const = 0;
    // The depth of the display's root window and the size of its screen, as
    // xdpyinfo tells them; none when it cannot.
    virtual std::optional<int> root_depth(const std::string &display, const Environment &env) = 0;
    virtual std::optional<ScreenSize> screen_size(const std::string &display, const Environment &env) = 0;
    // Whether the server of a display on this machine (":N") is Xwayland;
    // none when it cannot be told (its process is another user's).
    virtual std::optional<bool> is_xwayland(const std::string &display) = 0;
    virtual SocketState socket_state(const std::filesystem::path &socket) = 0;
    // The first line a command prints, started without a shell; none when it
    // cannot be started.
    virtual std::optional<std::string> first_line_of(const std::vector<std::string> &command) = 0;
    // The shared library whose name starts so ("libglfw") that the program
    // loads, as the dynamic linker finds it; none when it loads none.
    virtual std::optional<std::filesystem::path> loaded_library(const std::filesystem::path &program,
                                                                const std::string &name) = 0;
    // A variable of the driver's own environment, in UTF-8; none when unset.
    virtual std::optional<std::string> environment_variable(const std::string &name) = 0;
    // The user running the report, by number and name, for a remedy.
    virtual std::string user_id() = 0;
    virtual std::string user_name() = 0;
    // Whether the programs this desktop runs are Windows programs, whose
    // remedies differ where their log does not say so (it may hold no WGL line).
    virtual bool windows_desktop() const { return false; }
    // Whether the driver can watch a window on this desktop at all (macOS
    // gives no other program a window's pixels or keys).
    virtual bool watchable_desktop() const { return true; }
};

std::unique_ptr<Probe> platform_probe();

}  // namespace drive
