// tolvane-xdrive: drives a program's window from a script, with the same X
// client the tests use.
//
//   tolvane-xdrive DISPLAY confirm PNG_PATH
//       waits for tolvane's window and its first full frame, saves the screen
//       as PNG_PATH, then presses ESC.
//   tolvane-xdrive DISPLAY measure TITLE SECONDS COMMAND [ARGS...]
//       starts COMMAND, waits for its window titled TITLE, counts the frames it
//       presents for SECONDS (X DAMAGE events), presses ESC and prints one line
//       of key=value figures (see measure() below).
#include "xclient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
constexpr const char *tolvane_title = "Quenwick Build Confirmation";
constexpr xt::Rgb background{245, 245, 245};

int confirm(const xt::Connection &x, const std::string &png_path)
{
    const auto window = x.wait_for_window(tolvane_title, 30s);
    if (!window) {
        std::cerr << "tolvane-xdrive: no window titled \"" << tolvane_title << "\" appeared within 30 s\n";
        return 1;
    }
    // A frame is complete once more than the background is on screen.
    xt::Image screen;
    const auto deadline = xt::Clock::now() + 10s;
    do {
        std::this_thread::sleep_for(50ms);
        screen = x.capture(*window);
    } while (screen.histogram().size() < 4 && xt::Clock::now() < deadline);
    if (!screen.write_png(png_path)) {
        std::cerr << "tolvane-xdrive: cannot write " << png_path << '\n';
        return 1;
    }
    x.tap_key(*window, XK_Escape);
    return 0;
}

double ms_between(xt::Clock::time_point a, xt::Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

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

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = p / 100.0 * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    const auto high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}

// Prints: first_frame_ms (exec to the first presented frame), frames, fps,
// median_ms, p1_ms and p99_ms (frame intervals), cpu_per_s (CPU seconds per
// second while counting), rss_start_kib and rss_growth_kib (resident memory at
// the start of counting and its growth to the end), peak_rss_kib, exit.
int measure(const std::string &display_name, const std::string &title, double seconds, char **command)
{
    const xt::Connection x(display_name);
    Display *dpy = x.raw();
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        std::cerr << "tolvane-xdrive: the X server has no DAMAGE extension\n";
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    const auto exec_time = xt::Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display_name.c_str(), 1);
        execvp(command[0], command);
        _exit(127);
    }

    // The window: the first mapped top-level window with the title.
    Window window = 0;
    const auto give_up = exec_time + 30s;
    while (!window && xt::Clock::now() < give_up) {
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
        }
        for (auto candidate : x.windows_titled(title)) {
            if (x.is_viewable(candidate)) window = candidate;
        }
        if (!window) std::this_thread::sleep_for(1ms);
    }
    if (!window) {
        std::cerr << "tolvane-xdrive: no window titled \"" << title << "\" within 30 s\n";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    const Damage damage = XDamageCreate(dpy, window, XDamageReportNonEmpty);
    XSync(dpy, False);

    // The first presented frame is the first time the window shows the
    // cleared background (both programs clear to the same colour).
    auto shows_background = [&] {
        XImage *pixel = XGetImage(dpy, window, 0, 0, 1, 1, AllPlanes, ZPixmap);
        if (!pixel) return false;
        const unsigned long value = XGetPixel(pixel, 0, 0);
        XDestroyImage(pixel);
        return ((value >> 16) & 0xff) == background.r && ((value >> 8) & 0xff) == background.g &&
               (value & 0xff) == background.b;
    };
    std::optional<xt::Clock::time_point> first_frame;
    if (shows_background()) first_frame = xt::Clock::now();

    std::vector<xt::Clock::time_point> frames;
    std::optional<xt::Clock::time_point> count_from, count_until;
    double cpu_start = 0;
    long rss_start = 0;
    for (;;) {
        const auto now = xt::Clock::now();
        if (first_frame && !count_from) {
            count_from = now;
            count_until = now + std::chrono::duration_cast<xt::Clock::duration>(std::chrono::duration<double>(seconds));
            cpu_start = cpu_seconds(pid);
            rss_start = rss_kib(pid);
        }
        if (count_until && now >= *count_until) break;
        if (now > give_up && !first_frame) break;
        if (!XPending(dpy)) {
            std::this_thread::sleep_for(200us);
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != damage_event + XDamageNotify) continue;
        XDamageSubtract(dpy, damage, None, None);
        XFlush(dpy);
        const auto at = xt::Clock::now();
        if (!first_frame) {
            if (shows_background()) first_frame = at;
            continue;
        }
        // A frame may reach the server in more than one request: damage that
        // follows within 2 ms belongs to the same frame.
        if (count_from && (frames.empty() || ms_between(frames.back(), at) > 2.0)) frames.push_back(at);
    }
    const double counted_seconds = count_from ? std::chrono::duration<double>(xt::Clock::now() - *count_from).count() : 0;
    const double cpu_end = cpu_seconds(pid);
    const long rss_end = rss_kib(pid);

    XDamageDestroy(dpy, damage);
    x.tap_key(window, XK_Escape);
    int status = 0;
    rusage usage{};
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = wait4(pid, &status, WNOHANG, &usage) == pid;
        if (!ended) std::this_thread::sleep_for(10ms);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    }

    std::vector<double> intervals;
    for (std::size_t i = 1; i < frames.size(); ++i) intervals.push_back(ms_between(frames[i - 1], frames[i]));
    const int exit_code = !ended ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("first_frame_ms=%.1f frames=%zu fps=%.2f median_ms=%.2f p1_ms=%.2f p99_ms=%.2f "
                "cpu_per_s=%.4f rss_start_kib=%ld rss_growth_kib=%ld peak_rss_kib=%ld exit=%d\n",
                first_frame ? ms_between(exec_time, *first_frame) : -1.0, frames.size(),
                counted_seconds > 0 && frames.size() > 1
                    ? static_cast<double>(frames.size() - 1) / ms_between(frames.front(), frames.back()) * 1000.0
                    : 0.0,
                percentile(intervals, 50), percentile(intervals, 1), percentile(intervals, 99),
                counted_seconds > 0 ? (cpu_end - cpu_start) / counted_seconds : 0.0, rss_start, rss_end - rss_start,
                usage.ru_maxrss, exit_code);
    return first_frame && exit_code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 4 && std::strcmp(argv[2], "confirm") == 0) {
            const xt::Connection x(argv[1]);
            return confirm(x, argv[3]);
        }
        if (argc >= 6 && std::strcmp(argv[2], "measure") == 0) {
            return measure(argv[1], argv[3], std::stod(argv[4]), argv + 5);
        }
    } catch (const std::exception &error) {
        std::cerr << "tolvane-xdrive: " << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: tolvane-xdrive DISPLAY confirm PNG_PATH\n"
                 "       tolvane-xdrive DISPLAY measure TITLE SECONDS COMMAND [ARGS...]\n";
    return 2;
}
