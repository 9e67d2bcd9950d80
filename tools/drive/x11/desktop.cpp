// The X11 backend: the window found by its process (_NET_WM_PID), its pixels
// by XGetImage, its frames by DAMAGE, keys by XTest, and the window
// manager's close request (WM_DELETE_WINDOW), through the X client.
#include "core/desktop.h"
#include "x11/xclient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <thread>
#include <tuple>

namespace drive {

namespace {

class X11Desktop final : public Desktop {
public:
    X11Desktop(const std::string &display, Millis answer_limit) : name_(display), x_(display, answer_limit) {}

    std::string name() const override { return "the X display " + name_; }

    std::vector<WindowHandle> windows_of(const Program &program) override
    {
        Display *display = x_.raw();
        const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        std::vector<WindowHandle> found;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
        for (unsigned int i = 0; i < count; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display, children[i], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data) {
                const long pid = items == 1 ? static_cast<long>(*reinterpret_cast<unsigned long *>(data)) : -1;
                XFree(data);
                if (pid == program.pid() && x_.is_viewable(children[i])) found.push_back(children[i]);
            }
        }
        if (children) XFree(children);
        return found;
    }

    std::vector<WindowHandle> windows_titled(const std::string &title) override
    {
        std::vector<WindowHandle> found;
        for (xt::WindowId window : x_.windows_titled(title)) {
            if (x_.is_viewable(window)) found.push_back(window);
        }
        return found;
    }

    std::string title_of(WindowHandle window) override { return x_.title_of(window); }

    bool is_open(WindowHandle window) override
    {
        const auto open = x_.windows_titled(x_.title_of(window));
        return std::find(open.begin(), open.end(), window) != open.end() && x_.is_viewable(window);
    }

    WindowShape shape_of(WindowHandle window) override
    {
        WindowShape shape;
        std::tie(shape.client_width, shape.client_height) = x_.size_of(window);
        std::tie(shape.left, shape.top) = x_.position_of(window);
        const auto limits = x_.size_limits(window);
        if (!limits) {
            shape.resizable = "it sets no minimum and maximum size (WM_NORMAL_HINTS)";
        } else if (limits->first != limits->second) {
            shape.resizable = "its size may go from " + std::to_string(limits->first.first) + " x " +
                              std::to_string(limits->first.second) + " to " + std::to_string(limits->second.first) +
                              " x " + std::to_string(limits->second.second) + " (WM_NORMAL_HINTS)";
        }
        return shape;
    }

    std::optional<Image> capture(WindowHandle window) override
    {
        try {
            return x_.capture(window);
        } catch (const std::runtime_error &) {
            return std::nullopt;  // the window went; the caller sees the program end
        }
    }
    std::optional<Rgb> pixel(WindowHandle window, int x, int y) override { return x_.pixel(window, x, y); }

    bool wholly_on_screen(WindowHandle window) override
    {
        const auto [left, top] = x_.position_of(window);
        const auto [width, height] = x_.size_of(window);
        const auto [wide, tall] = x_.screen_size();
        return left >= 0 && top >= 0 && left + width <= wide && top + height <= tall;
    }
    std::string capture_method() const override { return "XGetImage"; }

    std::optional<std::size_t> frames_presented(WindowHandle window) override
    {
        auto &counter = counters_[window];
        if (!counter) counter = std::make_unique<xt::FrameCounter>(x_, window);
        counter->poll();
        return counter->frames().size();
    }

    bool frame_rate_counts_frames_alone() const override { return true; }
    std::optional<double> frame_rate(WindowHandle window, Millis over) override
    {
        xt::FrameCounter counter(x_, window);
        const auto start = Clock::now();
        counter.watch(over);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return static_cast<double>(counter.frames().size()) / seconds;
    }

    void press(WindowHandle window, const std::vector<Key> &keys) override
    {
        x_.focus(window);
        for (Key key : keys) {
            x_.press(keysym_of(key), true);
            std::this_thread::sleep_for(30ms);
        }
        // Held for a few frames, as a finger would: a press and release
        // inside one frame may go unseen by the program.
        std::this_thread::sleep_for(60ms);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) x_.press(keysym_of(*key), false);
    }

    void close(WindowHandle window) override { x_.send_delete_request(window); }

    std::string logged_path(const std::filesystem::path &folder) const override { return folder.string(); }

private:
    static unsigned long keysym_of(Key key)
    {
        switch (key) {
        case Key::escape: return XK_Escape;
        case Key::f12: return XK_F12;
        case Key::control: return XK_Control_L;
        }
        return NoSymbol;
    }

    std::string name_;
    xt::Connection x_;
    std::map<WindowHandle, std::unique_ptr<xt::FrameCounter>> counters_;
};

}  // namespace

void on_desktop_lost(LostDesktop handler) { xt::set_lost_handler(handler); }

std::unique_ptr<Desktop> open_desktop(const std::string &display, Millis answer_limit)
{
    std::string name = display;
    if (name.empty() && std::getenv("DISPLAY")) name = std::getenv("DISPLAY");
    if (name.empty()) fail("no X display to drive the window on: DISPLAY is not set and none was given");
    return std::make_unique<X11Desktop>(name, answer_limit);
}

}  // namespace drive
