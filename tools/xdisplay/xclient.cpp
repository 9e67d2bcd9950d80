#include "xclient.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <png.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace xt {

std::string to_string(Rgb c)
{
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

std::map<Rgb, long> Image::histogram() const
{
    std::map<Rgb, long> counts;
    for (Rgb p : pixels) ++counts[p];
    return counts;
}

Box Image::bounds_of(Rgb colour) const
{
    Box box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (at(x, y) != colour) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

bool Image::shows_all_lines() const
{
    const auto colours = histogram();
    return std::all_of(std::begin(screen_lines), std::end(screen_lines),
                       [&](const ScreenLine &line) { return colours.count(line.colour) > 0; });
}

void Image::write_ppm(const std::string &path) const
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (Rgb p : pixels) out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
}

bool Image::write_png(const std::string &path) const
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return written;
}

std::optional<Image> read_png(const std::string &path, std::string *error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    auto fail = [&](const std::string &why) -> std::optional<Image> {
        if (error) *error = why;
        png_image_free(&png);
        return std::nullopt;
    };
    if (!png_image_begin_read_from_file(&png, path.c_str())) return fail(png.message);
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return fail(png.message);
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.reserve(rgba.size() / 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i + 3] != 255) return fail("pixel " + std::to_string(i / 4) + " is not opaque");
        image.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return image;
}

const std::string &reference_screen_path()
{
    static const std::string path = TOLVANE_REFERENCE_SCREEN;
    return path;
}

std::optional<Image> load_reference_screen(std::string *error)
{
    std::string why;
    auto reference = read_png(reference_screen_path(), &why);
    if (!reference && error) *error = "cannot read the reference screen " + reference_screen_path() + ": " + why;
    return reference;
}

namespace {
std::string to_string(const Box &box)
{
    return "(" + std::to_string(box.left) + ", " + std::to_string(box.top) + ")-(" + std::to_string(box.right) +
           ", " + std::to_string(box.bottom) + ")";
}

// Which of tolvane's lines a pixel belongs to, by the box of that line's ink
// in the reference.
std::string place_of(const Image &reference, int x, int y)
{
    for (std::size_t i = 0; i < std::size(screen_lines); ++i) {
        const Box box = reference.bounds_of(screen_lines[i].colour);
        if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) {
            return "in line " + std::to_string(i + 1) + " \"" + screen_lines[i].text + "\", whose box is " +
                   to_string(box);
        }
    }
    return "outside the boxes of the three lines, on the background";
}
}  // namespace

std::string compare_with_reference(const Image &screen, const Image &reference)
{
    if (screen.width != reference.width || screen.height != reference.height) {
        return "the screen is " + std::to_string(screen.width) + " x " + std::to_string(screen.height) +
               " pixels, the reference " + std::to_string(reference.width) + " x " + std::to_string(reference.height);
    }
    long differing = 0;
    Box around{screen.width, screen.height, -1, -1};
    int first_x = -1, first_y = -1;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (screen.at(x, y) == reference.at(x, y)) continue;
            if (differing++ == 0) {
                first_x = x;
                first_y = y;
            }
            around = {std::min(around.left, x), std::min(around.top, y), std::max(around.right, x),
                      std::max(around.bottom, y)};
        }
    }
    if (differing == 0) return {};
    return std::to_string(differing) + (differing == 1 ? " pixel differs" : " pixels differ") + " from the reference, within " + to_string(around) +
           "; the first at x = " + std::to_string(first_x) + ", y = " + std::to_string(first_y) + ", " +
           place_of(reference, first_x, first_y) + ": expected " + to_string(reference.at(first_x, first_y)) +
           ", got " + to_string(screen.at(first_x, first_y));
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string &xserver_state_path()
{
    static std::string path;
    return path;
}

std::string test_display_name()
{
    const std::string &state = xserver_state_path();
    if (state.empty()) throw std::runtime_error("no --xserver-state=FILE given: run the tests through ctest");
    std::istringstream lines(read_file(state));
    std::string display;
    lines >> display;
    if (display.empty()) throw std::runtime_error("no X display recorded in " + state + ": is the xserver.start test skipped?");
    return display;
}

std::string make_temp_dir(const std::string &label)
{
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/tolvane-") + label + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    return buffer.data();
}

// ---------------------------------------------------------------- X server

namespace {
// Windows come and go while the tests look at them; a request about one that
// has just gone is not an error of the test, and Xlib's default handler
// would end the whole test process.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }
}  // namespace

Connection::Connection(const std::string &display_name) : display_(XOpenDisplay(display_name.c_str()))
{
    if (!display_) throw std::runtime_error("cannot open X display " + display_name);
    XSetErrorHandler(ignore_x_errors);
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

std::optional<WindowId> Connection::wait_for_window(const std::string &title, Millis timeout) const
{
    const auto deadline = Clock::now() + timeout;
    do {
        for (WindowId window : windows_titled(title)) {
            if (is_viewable(window)) return window;
        }
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

std::pair<int, int> Connection::size_of(WindowId window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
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
    XImage *shot = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             AllPlanes, ZPixmap);
    if (!shot) throw std::runtime_error("XGetImage failed");
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.reserve(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(shot, x, y);
            image.pixels.push_back({channel(pixel, shot->red_mask), channel(pixel, shot->green_mask),
                                    channel(pixel, shot->blue_mask)});
        }
    }
    XDestroyImage(shot);
    return image;
}

namespace {
void set_wm_state(Display *display, Window window, long state)
{
    Atom wm_state = XInternAtom(display, "WM_STATE", False);
    long data[2] = {state, static_cast<long>(None)};
    XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char *>(data), 2);
}
}  // namespace

void Connection::iconify(WindowId window) const
{
    set_wm_state(display_, window, IconicState);
    XUnmapWindow(display_, window);
    XSync(display_, False);
}

void Connection::restore(WindowId window) const
{
    set_wm_state(display_, window, NormalState);
    XMapWindow(display_, window);
    XSync(display_, False);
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

// ---------------------------------------------------------------- X server

XServer::XServer()
{
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    std::size_t got = 0;
    while (got < sizeof buffer - 1) {
        const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (std::memchr(buffer, '\n', got)) break;
    }
    close(fds[0]);
    const std::string number(buffer, std::strcspn(buffer, "\n"));
    if (number.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
    display_ = ":" + number;
}

XServer::~XServer() { kill_now(); }

void XServer::kill_now()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// ---------------------------------------------------------------- processes

Process::Process(const Options &options)
    : stdout_path_(options.stdout_path), stderr_path_(options.stdout_path + ".stderr")
{
    std::vector<std::string> env_strings;
    for (char **entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto name = text.substr(0, text.find('='));
        if (!options.env.count(name)) env_strings.push_back(text);
    }
    for (const auto &[name, value] : options.env) {
        if (value) env_strings.push_back(name + "=" + *value);
    }
    std::vector<char *> argv, envp;
    for (const auto &arg : options.argv) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    for (auto &entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int out = open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        setpgid(0, 0);
        // Dies with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

Process::~Process()
{
    if (!exit_ && pid_ > 0) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<Exit> Process::wait_for_exit(Millis timeout)
{
    if (exit_) return exit_;
    const auto deadline = Clock::now() + timeout;
    do {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_ = WIFSIGNALED(status) ? Exit{true, WTERMSIG(status)} : Exit{false, WEXITSTATUS(status)};
            return exit_;
        }
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

bool Process::group_has_processes() const { return pid_ > 0 && kill(-pid_, 0) == 0; }

// CPU time (user + system) of a process so far, in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long rss_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

std::string Process::stdout_text() const { return read_file(stdout_path_); }
std::string Process::stderr_text() const { return read_file(stderr_path_); }

}  // namespace xt
