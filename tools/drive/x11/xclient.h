// The X client: it watches and drives a window the way a user's desktop
// would, through the X server alone (Xlib, XTest, DAMAGE). The X11 backend of
// the driver (desktop.cpp) and the tests of what only X can show use it.
#pragma once

#include "core/picture.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace xt {

// Called when a connection to the X server is lost, its result the driver's
// exit status (Xlib ends the process then).
void set_lost_handler(int (*handler)());

using WindowId = unsigned long;  // an X window id, without pulling in Xlib's macros

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
using drive::Box;
using drive::Image;
using drive::Rgb;
using drive::background;
using drive::screen_lines;
using drive::window_title;

class Connection {
public:
    // Fails when no X server answers there within the limit: one that
    // accepts the connection and never answers would hold XOpenDisplay forever.
    explicit Connection(const std::string &display_name, Millis answer_limit = 10s);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    _XDisplay *raw() const { return display_; }

    // Top-level windows whose title (WM_NAME or _NET_WM_NAME) is exactly this.
    std::vector<WindowId> windows_titled(const std::string &title) const;
    std::string title_of(WindowId window) const;
    bool is_viewable(WindowId window) const;
    std::pair<int, int> size_of(WindowId window) const;
    std::pair<int, int> position_of(WindowId window) const;  // on the root window
    std::pair<int, int> screen_size() const;
    // The minimum and maximum size from WM_NORMAL_HINTS, when both are set.
    std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> size_limits(WindowId window) const;
    Image capture(WindowId window) const;
    std::optional<Rgb> pixel(WindowId window, int x, int y) const;

    void focus(WindowId window) const;
    void tap_key(WindowId window, unsigned long keysym, std::optional<unsigned long> modifier = {}) const;
    void send_delete_request(WindowId window) const;  // the window manager's close control
    void press(unsigned long keysym, bool down) const;  // one XTest key event, no delay

private:
    _XDisplay *display_ = nullptr;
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

}  // namespace xt
