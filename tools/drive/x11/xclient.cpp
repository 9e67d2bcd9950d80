#include "xclient.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace xt {

// ---------------------------------------------------------------- X server

namespace {
// Windows come and go while the tests look at them; a request about one that
// has just gone is not an error of the test, and Xlib's default handler
// would end the whole test process.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }
}  // namespace

namespace {
// A socket connected to the X server a display name names ("[host]:N[.S]"):
// the local socket when no host is given, else TCP port 6000 + N. -1 when
// nothing listens there, which XOpenDisplay then says itself.
int connect_to_server(const std::string &name)
{
    const auto colon = name.rfind(':');
    if (colon == std::string::npos) return -1;
    const std::string host = name.substr(0, colon);
    const int number = std::atoi(name.c_str() + colon + 1);
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        // The abstract socket first, as Xlib tries it, then the file.
        for (bool abstract : {true, false}) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0) return fd;
            if (fd >= 0) close(fd);
        }
        return -1;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo *at = found; at && fd < 0; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd >= 0 && connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// A socket that has asked the server for a connection setup: answered
// whether the server answered within the limit (any reply, success, failure
// or a request to authenticate, is an answer). The caller closes it only once
// its own connection is open: a server started without -noreset resets when
// its last client leaves, and a program connecting meanwhile would fail.
struct SetupProbe {
    int fd = -1;
    bool answered = true;
    SetupProbe(const SetupProbe &) = delete;
    SetupProbe &operator=(const SetupProbe &) = delete;
    SetupProbe(const std::string &name, Millis limit) : fd(connect_to_server(name))
    {
        if (fd < 0) return;
        // Byte order, protocol 11.0, no authorisation.
        const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        answered = false;
        if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup)) {
            pollfd wait{fd, POLLIN, 0};
            answered = poll(&wait, 1, static_cast<int>(limit.count())) != 0;
        }
    }
    ~SetupProbe()
    {
        if (fd >= 0) close(fd);
    }
};
}  // namespace

namespace {
int (*lost_handler)() = nullptr;
// Xlib ends the process after this returns: the handler's status is its end.
int connection_lost(Display *)
{
    std::_Exit(lost_handler ? lost_handler() : 1);
}
}  // namespace

void set_lost_handler(int (*handler)()) { lost_handler = handler; }

Connection::Connection(const std::string &display_name, Millis answer_limit)
{
    const SetupProbe probe(display_name, answer_limit);
    if (!probe.answered) {
        throw std::runtime_error("the X server on " + display_name + " accepted the connection and did not answer within " +
                                 std::to_string(answer_limit.count() / 1000) + " s");
    }
    display_ = XOpenDisplay(display_name.c_str());
    if (!display_) throw std::runtime_error("cannot open X display " + display_name);
    XSetErrorHandler(ignore_x_errors);
    XSetIOErrorHandler(connection_lost);
}

Connection::~Connection() { XCloseDisplay(display_); }

std::string Connection::title_of(WindowId window) const
{
    Atom net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    for (Atom property : {net_wm_name, static_cast<Atom>(XA_WM_NAME)}) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, window, property, 0, 1024, False,
                               property == net_wm_name ? utf8 : AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            std::string title(reinterpret_cast<char *>(data), count);
            XFree(data);
            if (!title.empty()) return title;
        }
    }
    return {};
}

std::vector<WindowId> Connection::windows_titled(const std::string &title) const
{
    Window root_return, parent;
    Window *children = nullptr;
    unsigned int count = 0;
    std::vector<WindowId> found;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        if (title_of(children[i]) == title) found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
}

bool Connection::is_viewable(WindowId window) const
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

std::pair<int, int> Connection::size_of(WindowId window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

std::pair<int, int> Connection::position_of(WindowId window) const
{
    Window child;
    int left = 0, top = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &left, &top, &child);
    return {left, top};
}

std::pair<int, int> Connection::screen_size() const
{
    return {DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
}

std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> Connection::size_limits(WindowId window) const
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return std::nullopt;
    if (!(hints.flags & PMinSize) || !(hints.flags & PMaxSize)) return std::nullopt;
    return std::make_pair(std::make_pair(hints.min_width, hints.min_height),
                          std::make_pair(hints.max_width, hints.max_height));
}

namespace {
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<std::uint8_t>((pixel >> shift) & mask);
}
}  // namespace

std::optional<Rgb> Connection::pixel(WindowId window, int x, int y) const
{
    XImage *shot = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!shot) return std::nullopt;
    const unsigned long value = XGetPixel(shot, 0, 0);
    const Rgb colour{channel(value, shot->red_mask), channel(value, shot->green_mask), channel(value, shot->blue_mask)};
    XDestroyImage(shot);
    return colour;
}

Image Connection::capture(WindowId window) const
{
    auto [width, height] = size_of(window);
    // A viewable window's contents can be read only where it lies on the
    // screen (XGetImage fails for the rest): a window larger than the screen
    // is read where it shows, and black stands for what lies beyond.
    Window child;
    int left = 0, top = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &left, &top, &child);
    const int screen_width = DisplayWidth(display_, DefaultScreen(display_));
    const int screen_height = DisplayHeight(display_, DefaultScreen(display_));
    const int from_x = std::max(0, -left), from_y = std::max(0, -top);
    const int to_x = std::min(width, screen_width - left), to_y = std::min(height, screen_height - top);
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Rgb{0, 0, 0});
    if (to_x <= from_x || to_y <= from_y) return image;
    XImage *shot = XGetImage(display_, window, from_x, from_y, static_cast<unsigned>(to_x - from_x),
                             static_cast<unsigned>(to_y - from_y), AllPlanes, ZPixmap);
    if (!shot) throw std::runtime_error("XGetImage failed");
    for (int y = from_y; y < to_y; ++y) {
        for (int x = from_x; x < to_x; ++x) {
            const unsigned long pixel = XGetPixel(shot, x - from_x, y - from_y);
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = {
                channel(pixel, shot->red_mask), channel(pixel, shot->green_mask), channel(pixel, shot->blue_mask)};
        }
    }
    XDestroyImage(shot);
    return image;
}

void Connection::focus(WindowId window) const
{
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

void Connection::press(unsigned long keysym, bool down) const
{
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (!code) throw std::runtime_error("no key code for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(display_, code, down, CurrentTime);
    XSync(display_, False);
}

void Connection::tap_key(WindowId window, unsigned long keysym, std::optional<unsigned long> modifier) const
{
    focus(window);
    if (modifier) press(*modifier, true);
    press(keysym, true);
    // Held for a few frames, as a finger would: a press and release inside
    // one frame may go unseen by the program.
    std::this_thread::sleep_for(60ms);
    press(keysym, false);
    if (modifier) press(*modifier, false);
}

void Connection::send_delete_request(WindowId window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

// ---------------------------------------------------------------- frames

FrameCounter::FrameCounter(const Connection &x, WindowId window) : x_(x)
{
    int error_base = 0;
    if (!XDamageQueryExtension(x_.raw(), &event_base_, &error_base)) {
        throw std::runtime_error("the X server has no DAMAGE extension");
    }
    damage_ = XDamageCreate(x_.raw(), window, XDamageReportNonEmpty);
    XSync(x_.raw(), False);
}

FrameCounter::~FrameCounter()
{
    XDamageDestroy(x_.raw(), damage_);
    XSync(x_.raw(), False);
}

std::size_t FrameCounter::poll()
{
    std::size_t seen = 0;
    XSync(x_.raw(), False);
    while (XPending(x_.raw())) {
        XEvent event;
        XNextEvent(x_.raw(), &event);
        if (event.type != event_base_ + XDamageNotify) continue;
        ++seen;
        XDamageSubtract(x_.raw(), damage_, None, None);
        const auto now = Clock::now();
        if (frames_.empty() || now - frames_.back() > 2ms) frames_.push_back(now);
    }
    return seen;
}

void FrameCounter::watch(Millis duration)
{
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
        poll();
        std::this_thread::sleep_for(500us);
    }
}

}  // namespace xt
