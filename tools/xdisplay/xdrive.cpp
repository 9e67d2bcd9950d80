// tolvane-xdrive: drives a program's window from a script, with the same X
// client the tests use.
//
//   tolvane-xdrive [--wait SECONDS] DISPLAY confirm PNG_PATH [PID]
//       waits for tolvane's window to show the confirmation screen, pixel for
//       pixel the reference picture (30 s by default), saves the screen as
//       PNG_PATH, then presses ESC. It fails at once, saving and pressing
//       nothing, when the window has drawn its text but shown another screen
//       for a second (a line missing, moved or in another colour), when it
//       has presented 60 frames without any of its text, when process PID
//       (the program) has ended, and when the time is over; it says where
//       the screen first differs.
//   tolvane-xdrive [--wait SECONDS] DISPLAY keys KEY...
//       waits for tolvane's window and its first full frame (120 s by default,
//       however slowly the program starts, as under Valgrind), then taps each
//       key (an X keysym name such as F12 or Escape), one second apart. It
//       fails, pressing nothing, when no window with tolvane's title shows
//       all three lines in that time.
//   tolvane-xdrive [--wait SECONDS] DISPLAY hold KEY FILE
//       waits for the window and its first full frame as keys does, then
//       holds KEY down until FILE exists (the same time again at most), and
//       releases it: a program that draws a frame in seconds, as under
//       Valgrind on a busy machine, may never see a shorter press. It fails
//       when FILE never appears.
//   tolvane-xdrive [--wait SECONDS] DISPLAY measure TITLE SECONDS COMMAND [ARGS...]
//       starts COMMAND, waits for its window titled TITLE and its first frame
//       (30 s by default), counts the frames it presents for SECONDS (X DAMAGE
//       events), presses ESC and prints one line of key=value figures (see
//       measure() below).
//   tolvane-xdrive [--wait SECONDS] DISPLAY sample TITLE SECONDS COMMAND [ARGS...]
//       the same start, then one line a second with the frames presented in
//       that second and the resident memory, then ESC.
//   A command this tool started never outlives it: on every failure, and if
//   the tool itself is killed, the command is killed too.
#include "xclient.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
// Whether a screen shows ink of any of tolvane's lines: the program has drawn
// a frame with text, so that what it shows is what it means to show.
bool shows_text(const xt::Image &screen)
{
    const auto colours = screen.histogram();
    return std::any_of(std::begin(xt::screen_lines), std::end(xt::screen_lines),
                       [&](const xt::ScreenLine &line) { return colours.count(line.colour) > 0; });
}

// Whether the program, process PROGRAM, has ended: gone, or a zombie that its
// parent has not waited for yet. Never when no program is given (0).
bool program_ended(pid_t program)
{
    if (program <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state follows the command name, which is in parentheses and may hold any character.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return true;
    const char state = line[name_end + 2];
    return state == 'Z' || state == 'X';
}

// Captures the window into screen; false when the program has ended first.
// Its window goes a moment before the process does, and a capture of a window
// that has gone fails.
bool capture_unless_ended(const xt::Connection &x, xt::WindowId window, xt::Image &screen, pid_t program)
{
    if (program_ended(program)) return false;
    try {
        screen = x.capture(window);
        return true;
    } catch (const std::runtime_error &) {
        for (const auto until = xt::Clock::now() + 1s; xt::Clock::now() < until;) {
            if (program_ended(program)) return false;
            std::this_thread::sleep_for(20ms);
        }
        throw;
    }
}

// The window once it shows a whole frame: with all three lines, or with a
// reference, that very screen; none when the time runs out first, as a window
// that shows the title and a blank or broken screen confirms nothing. Against
// a reference, a screen with text that stays other than it for a second ends
// the wait, and so do 60 presented frames (about a second) without any of
// its text: the program draws the same frame every time, text and all. A
// window that presents nothing yet, as a slow start, is waited for.
// With a program given, its end ends the wait too: its screen can no longer
// come.
std::optional<xt::WindowId> wait_for_screen(const xt::Connection &x, xt::Image &screen, xt::Millis timeout,
                                            const xt::Image *reference = nullptr, pid_t program = 0)
{
    const auto deadline = xt::Clock::now() + timeout;
    std::optional<xt::WindowId> window;
    while (!(window = x.wait_for_window(xt::window_title, 100ms))) {
        if (program_ended(program)) {
            std::cerr << "tolvane-xdrive: the program ended before a window titled \"" << xt::window_title
                      << "\" appeared\n";
            return std::nullopt;
        }
        if (xt::Clock::now() >= deadline) {
            std::cerr << "tolvane-xdrive: no window titled \"" << xt::window_title << "\" appeared within "
                      << std::chrono::duration<double>(timeout).count() << " s\n";
            return std::nullopt;
        }
    }
    xt::Image previous;
    auto same_since = xt::Clock::now();
    std::optional<xt::FrameCounter> frames;
    if (reference) frames.emplace(x, *window);
    do {
        std::this_thread::sleep_for(50ms);
        if (!capture_unless_ended(x, *window, screen, program)) {
            std::cerr << "tolvane-xdrive: the program ended before its window titled \"" << xt::window_title
                      << "\" showed the confirmation screen\n";
            return std::nullopt;
        }
        if (!reference) {
            if (screen.shows_all_lines()) return window;
            continue;
        }
        const std::string difference = xt::compare_with_reference(screen, *reference);
        if (difference.empty()) return window;
        const bool text = shows_text(screen);
        frames->poll();
        if (!text && frames->frames().size() >= 60) {
            std::cerr << "tolvane-xdrive: the window titled \"" << xt::window_title << "\" presented "
                      << frames->frames().size() << " frames without any of its three lines of text: " << difference
                      << '\n';
            return std::nullopt;
        }
        if (!(screen == previous)) same_since = xt::Clock::now();
        previous = screen;
        if (text && xt::Clock::now() - same_since >= 1s) {
            std::cerr << "tolvane-xdrive: the window titled \"" << xt::window_title
                      << "\" shows another screen than the confirmation screen: " << difference << '\n';
            return std::nullopt;
        }
    } while (xt::Clock::now() < deadline);
    std::cerr << "tolvane-xdrive: the window titled \"" << xt::window_title
              << "\" never showed its three lines of text within " << std::chrono::duration<double>(timeout).count()
              << " s (blank or incomplete screen)";
    if (reference) std::cerr << ": " << xt::compare_with_reference(screen, *reference);
    std::cerr << '\n';
    return std::nullopt;
}

// The X keysym of a key name such as F12 or Escape; none, said so, when there
// is no such key.
std::optional<KeySym> key_named(const char *name)
{
    const KeySym key = XStringToKeysym(name);
    if (key != NoSymbol) return key;
    std::cerr << "tolvane-xdrive: no key named " << name << '\n';
    return std::nullopt;
}

int press_keys(const xt::Connection &x, xt::Millis wait, char **names, int count)
{
    xt::Image screen;
    const auto window = wait_for_screen(x, screen, wait);
    if (!window) return 1;
    for (int i = 0; i < count; ++i) {
        const auto key = key_named(names[i]);
        if (!key) return 2;
        x.tap_key(*window, *key);
        if (i + 1 < count) std::this_thread::sleep_for(1s);
    }
    return 0;
}

int hold_key_until(const xt::Connection &x, xt::Millis wait, const char *name, const char *file)
{
    const auto key = key_named(name);
    if (!key) return 2;
    xt::Image screen;
    const auto window = wait_for_screen(x, screen, wait);
    if (!window) return 1;
    x.focus(*window);
    x.press(*key, true);
    const auto deadline = xt::Clock::now() + wait;
    bool written = false;
    while (!(written = access(file, F_OK) == 0) && xt::Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    x.press(*key, false);
    if (!written) {
        std::cerr << "tolvane-xdrive: " << name << " was held for " << std::chrono::duration<double>(wait).count()
                  << " s and " << file << " did not appear\n";
        return 1;
    }
    return 0;
}

int confirm(const xt::Connection &x, xt::Millis wait, const std::string &png_path, pid_t program)
{
    std::string error;
    const auto reference = xt::load_reference_screen(&error);
    if (!reference) {
        std::cerr << "tolvane-xdrive: " << error << '\n';
        return 1;
    }
    xt::Image screen;
    const auto window = wait_for_screen(x, screen, wait, &*reference, program);
    if (!window) return 1;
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

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = p / 100.0 * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    const auto high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}

// A program started by this tool, once its window has shown its first frame.
// Until it has been waited for, it is killed when this goes, so that no way
// out of the tool (an error, an exception) leaves it running.
struct Started {
    pid_t pid = -1;
    xt::WindowId window = 0;
    xt::Clock::time_point exec_time, first_frame;

    Started() = default;
    Started(Started &&other) noexcept
        : pid(std::exchange(other.pid, -1)), window(other.window), exec_time(other.exec_time),
          first_frame(other.first_frame)
    {
    }
    Started &operator=(Started &&) = delete;
    ~Started()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::optional<Started> start_program(const xt::Connection &x, const std::string &display_name, const std::string &title,
                                     xt::Millis wait, char **command)
{
    Started started;
    started.exec_time = xt::Clock::now();
    const pid_t tool = getpid();
    started.pid = fork();
    if (started.pid == 0) {
        // Dies with the tool, however the tool ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != tool) _exit(127);
        setenv("DISPLAY", display_name.c_str(), 1);
        execvp(command[0], command);
        _exit(127);
    }
    if (started.pid < 0) throw std::runtime_error("cannot start " + std::string(command[0]));
    // Polled finely: the time to the first frame is one of the figures.
    std::optional<xt::WindowId> window;
    while (!window && xt::Clock::now() - started.exec_time < wait) {
        for (auto candidate : x.windows_titled(title)) {
            if (x.is_viewable(candidate)) window = candidate;
        }
        if (!window) std::this_thread::sleep_for(500us);
    }
    if (!window) {
        std::cerr << "tolvane-xdrive: no window titled \"" << title << "\" within "
                  << std::chrono::duration<double>(wait).count() << " s\n";
        return std::nullopt;
    }
    started.window = *window;
    // The first presented frame is the first time the window shows the
    // cleared background (the program and the baseline clear to one colour).
    while (x.pixel(started.window, 0, 0) != xt::background) {
        if (xt::Clock::now() - started.exec_time > wait) {
            std::cerr << "tolvane-xdrive: the window never showed a frame\n";
            return std::nullopt;
        }
        std::this_thread::sleep_for(500us);
    }
    started.first_frame = xt::Clock::now();
    return started;
}

// Presses ESC and waits for the program; returns its exit code (128 + signal
// when a signal ended it, -1 when it had to be killed) and its resource usage.
int stop_with_escape(const xt::Connection &x, Started &started, rusage &usage)
{
    x.tap_key(started.window, XK_Escape);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (wait4(started.pid, &status, WNOHANG, &usage) == started.pid) {
            started.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(10ms);
    }
    kill(started.pid, SIGKILL);
    wait4(started.pid, &status, 0, &usage);
    started.pid = -1;
    return -1;
}

xt::Millis millis(double seconds)
{
    return std::chrono::duration_cast<xt::Millis>(std::chrono::duration<double>(seconds));
}

// Prints: first_frame_ms (exec to the first presented frame), frames, fps,
// median_ms, p1_ms and p99_ms (frame intervals), cpu_per_s (CPU seconds per
// second while counting), rss_start_kib and rss_growth_kib (resident memory at
// the start of counting and its growth to the end), peak_rss_kib, exit.
int measure(const std::string &display_name, xt::Millis wait, const std::string &title, double seconds, char **command)
{
    const xt::Connection x(display_name);
    auto started = start_program(x, display_name, title, wait, command);
    if (!started) return 1;
    xt::FrameCounter counter(x, started->window);
    const double cpu_start = xt::cpu_seconds(started->pid);
    const long rss_start = xt::rss_kib(started->pid);
    const auto count_from = xt::Clock::now();
    counter.watch(millis(seconds));
    const double counted_seconds = std::chrono::duration<double>(xt::Clock::now() - count_from).count();
    const double cpu_end = xt::cpu_seconds(started->pid);
    const long rss_end = xt::rss_kib(started->pid);
    rusage usage{};
    const int exit_code = stop_with_escape(x, *started, usage);

    const auto &frames = counter.frames();
    std::vector<double> intervals;
    for (std::size_t i = 1; i < frames.size(); ++i) intervals.push_back(ms_between(frames[i - 1], frames[i]));
    const double fps = frames.size() > 1 ? static_cast<double>(frames.size() - 1) /
                                               ms_between(frames.front(), frames.back()) * 1000.0
                                         : 0.0;
    std::printf("first_frame_ms=%.1f frames=%zu fps=%.2f median_ms=%.2f p1_ms=%.2f p99_ms=%.2f "
                "cpu_per_s=%.4f rss_start_kib=%ld rss_growth_kib=%ld peak_rss_kib=%ld exit=%d\n",
                ms_between(started->exec_time, started->first_frame), frames.size(), fps,
                percentile(intervals, 50), percentile(intervals, 1), percentile(intervals, 99),
                counted_seconds > 0 ? (cpu_end - cpu_start) / counted_seconds : 0.0, rss_start, rss_end - rss_start,
                usage.ru_maxrss, exit_code);
    return exit_code == 0 ? 0 : 1;
}

// Prints one line a second, "second=N frames=F rss_kib=R", then "exit=N".
int sample(const std::string &display_name, xt::Millis wait, const std::string &title, double seconds, char **command)
{
    const xt::Connection x(display_name);
    auto started = start_program(x, display_name, title, wait, command);
    if (!started) return 1;
    xt::FrameCounter counter(x, started->window);
    const auto total = static_cast<long>(seconds);
    for (long second = 1; second <= total; ++second) {
        counter.reset();
        counter.watch(1000ms);
        std::printf("second=%ld frames=%zu rss_kib=%ld\n", second, counter.frames().size(),
                    xt::rss_kib(started->pid));
        std::fflush(stdout);
    }
    rusage usage{};
    const int exit_code = stop_with_escape(x, *started, usage);
    std::printf("exit=%d\n", exit_code);
    return exit_code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        std::optional<xt::Millis> wait;
        if (argc >= 3 && std::strcmp(argv[1], "--wait") == 0) {
            wait = millis(std::stod(argv[2]));
            argc -= 2;
            argv += 2;
        }
        if ((argc == 4 || argc == 5) && std::strcmp(argv[2], "confirm") == 0) {
            char *end = nullptr;
            const long program = argc == 5 ? std::strtol(argv[4], &end, 10) : 0;
            if (argc == 5 && (*end != '\0' || program <= 0)) {
                std::cerr << "tolvane-xdrive: '" << argv[4] << "' is not a process id\n";
                return 2;
            }
            const xt::Connection x(argv[1]);
            return confirm(x, wait.value_or(30s), argv[3], static_cast<pid_t>(program));
        }
        if (argc >= 4 && std::strcmp(argv[2], "keys") == 0) {
            const xt::Connection x(argv[1]);
            return press_keys(x, wait.value_or(120s), argv + 3, argc - 3);
        }
        if (argc == 5 && std::strcmp(argv[2], "hold") == 0) {
            const xt::Connection x(argv[1]);
            return hold_key_until(x, wait.value_or(120s), argv[3], argv[4]);
        }
        if (argc >= 6 && std::strcmp(argv[2], "measure") == 0) {
            return measure(argv[1], wait.value_or(30s), argv[3], std::stod(argv[4]), argv + 5);
        }
        if (argc >= 6 && std::strcmp(argv[2], "sample") == 0) {
            return sample(argv[1], wait.value_or(30s), argv[3], std::stod(argv[4]), argv + 5);
        }
    } catch (const std::exception &error) {
        std::cerr << "tolvane-xdrive: " << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: tolvane-xdrive [--wait SECONDS] DISPLAY confirm PNG_PATH [PID]\n"
                 "       tolvane-xdrive [--wait SECONDS] DISPLAY keys KEY...\n"
                 "       tolvane-xdrive [--wait SECONDS] DISPLAY hold KEY FILE\n"
                 "       tolvane-xdrive [--wait SECONDS] DISPLAY measure TITLE SECONDS COMMAND [ARGS...]\n"
                 "       tolvane-xdrive [--wait SECONDS] DISPLAY sample TITLE SECONDS COMMAND [ARGS...]\n";
    return 2;
}
