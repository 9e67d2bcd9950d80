// The verbs only X can do: pressing and holding keys by name, for a window
// another process started, and counting the frames a window presents (the
// benchmark and the long run). Each takes
// --display=NAME (DISPLAY when not given) and --wait=SECONDS.
#include "core/desktop.h"
#include "core/verbs.h"
#include "posix/process.h"
#include "x11/xclient.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

namespace drive {

namespace {

struct Common {
    Options options;
    std::string display;
    Millis wait;
};

// The options all these verbs share; none, said so, when they are wrong.
std::optional<Common> common_of(const Args &args, std::chrono::seconds default_wait)
{
    Common common{Options::parse(args), "", default_wait};
    common.display = common.options.value("display").value_or(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    try {
        if (const auto wait = common.options.value("wait")) {
            common.wait = std::chrono::duration_cast<Millis>(std::chrono::duration<double>(std::stod(*wait)));
        }
    } catch (const std::logic_error &) {
        std::cerr << "tolvane-drive: --wait= is a number of seconds\n";
        return std::nullopt;
    }
    if (common.display.empty()) {
        std::cerr << "tolvane-drive: no display: give --display= or set DISPLAY\n";
        return std::nullopt;
    }
    return common;
}

std::string seconds_text(Millis time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::chrono::duration<double>(time).count());
    return text;
}

// tolvane's window once it shows all three lines (a whole frame), found by
// its title, however slowly the program starts (as under Valgrind).
xt::WindowId wait_for_whole_frame(const xt::Connection &x, Millis wait)
{
    const auto deadline = Clock::now() + wait;
    bool appeared = false;
    do {
        for (auto window : x.windows_titled(window_title)) {
            appeared = true;
            try {
                if (x.is_viewable(window) && x.capture(window).shows_all_lines()) return window;
            } catch (const std::runtime_error &) {
                // gone meanwhile
            }
        }
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    if (!appeared) fail(std::string("no window titled \"") + window_title + "\" appeared within " + seconds_text(wait) + " s");
    fail(std::string("the window titled \"") + window_title + "\" never showed its three lines of text within " +
         seconds_text(wait) + " s (blank or incomplete screen)");
}

std::optional<KeySym> key_named(const std::string &name)
{
    const KeySym key = XStringToKeysym(name.c_str());
    if (key != NoSymbol) return key;
    std::cerr << "tolvane-drive: no key named " << name << '\n';
    return std::nullopt;
}

// Runs a verb's body: a failure or an error is said, and gives 1.
template <typename Body>
int said(Body body)
{
    try {
        return body();
    } catch (const std::exception &error) {
        std::cerr << "tolvane-drive: " << error.what() << '\n';
        return 1;
    }
}

// keys KEY...: waits for the window's first whole frame (120 s by default),
// then taps each key (an X keysym name such as F12 or Escape) a second apart.
int cmd_keys(const Args &args)
{
    const auto common = common_of(args, 120s);
    if (!common) return 2;
    const auto &names = common->options.positional;
    if (names.empty()) return 2;
    std::vector<KeySym> keys;
    for (const auto &name : names) {
        const auto key = key_named(name);
        if (!key) return 2;
        keys.push_back(*key);
    }
    return said([&] {
        const xt::Connection x(common->display);
        const auto window = wait_for_whole_frame(x, common->wait);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            x.tap_key(window, keys[i]);
            if (i + 1 < keys.size()) std::this_thread::sleep_for(1s);
        }
        return 0;
    });
}

// hold KEY FILE: as keys, then holds KEY down until FILE exists (the same
// time again at most): a program that draws a frame in seconds, as under
// Valgrind on a busy machine, may never see a shorter press.
int cmd_hold(const Args &args)
{
    const auto common = common_of(args, 120s);
    if (!common) return 2;
    if (common->options.positional.size() != 2) return 2;
    const auto key = key_named(common->options.positional[0]);
    if (!key) return 2;
    const std::filesystem::path file = common->options.positional[1];
    return said([&] {
        const xt::Connection x(common->display);
        const auto window = wait_for_whole_frame(x, common->wait);
        x.focus(window);
        x.press(*key, true);
        const auto deadline = Clock::now() + common->wait;
        bool written = false;
        while (!(written = std::filesystem::exists(file)) && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
        x.press(*key, false);
        if (!written) {
            fail(common->options.positional[0] + " was held for " + seconds_text(common->wait) + " s and " +
                 file.string() + " did not appear");
        }
        return 0;
    });
}

double ms_between(Clock::time_point a, Clock::time_point b)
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

// A program this verb started, once its window has shown its first frame.
struct Started {
    std::unique_ptr<Program> program;
    xt::WindowId window = 0;
    Clock::time_point exec_time, first_frame;
};

Started start_measured(const xt::Connection &x, const Common &common, const std::string &title,
                       const std::vector<std::string> &command)
{
    Started started;
    Launch launch;
    launch.program = command.at(0);
    launch.args.assign(command.begin() + 1, command.end());
    launch.cwd = std::filesystem::current_path();
    launch.env["DISPLAY"] = common.display;
    started.exec_time = Clock::now();
    started.program = start_program(launch);
    // Polled finely: the time to the first frame is one of the figures.
    while (!started.window) {
        for (auto candidate : x.windows_titled(title)) {
            if (x.is_viewable(candidate)) started.window = candidate;
        }
        if (Clock::now() - started.exec_time > common.wait) {
            fail("no window titled \"" + title + "\" within " + seconds_text(common.wait) + " s");
        }
        if (!started.window) std::this_thread::sleep_for(500us);
    }
    // The first presented frame is the first time the window shows the
    // cleared background (the program and the baseline clear to one colour).
    while (x.pixel(started.window, 0, 0) != background) {
        if (Clock::now() - started.exec_time > common.wait) fail("the window never showed a frame");
        std::this_thread::sleep_for(500us);
    }
    started.first_frame = Clock::now();
    return started;
}

// Presses ESC and waits: the exit code (128 + signal when a signal ended
// it, -1 when it had to be killed).
int stop_with_escape(const xt::Connection &x, Started &started)
{
    x.tap_key(started.window, XK_Escape);
    const auto exit = started.program->wait_for_exit(10s);
    if (!exit) {
        started.program->kill();
        return -1;
    }
    return static_cast<int>(exit->signalled ? 128 + exit->code : exit->code);
}

struct Measured {
    std::optional<Common> common;
    std::string title;
    double seconds = 0;
    std::vector<std::string> command;
};

std::optional<Measured> measured_of(const Args &args)
{
    Measured m{common_of(args, 30s), "", 0, {}};
    if (!m.common) return std::nullopt;
    const auto &p = m.common->options.positional;
    m.command = m.common->options.rest;
    if (p.size() != 2 || m.command.empty()) return std::nullopt;
    m.title = p[0];
    try {
        m.seconds = std::stod(p[1]);
    } catch (const std::logic_error &) {
        return std::nullopt;
    }
    return m;
}

// measure TITLE SECONDS -- COMMAND...: starts COMMAND, waits for its window
// and first frame, counts the frames it presents for SECONDS and prints
// first_frame_ms (start to the first frame), frames, fps, median_ms, p1_ms
// and p99_ms (frame intervals), cpu_per_s (CPU seconds a second while
// counting), rss_start_kib, rss_growth_kib, peak_rss_kib and exit.
int cmd_measure(const Args &args)
{
    const auto m = measured_of(args);
    if (!m) return 2;
    return said([&] {
        const xt::Connection x(m->common->display);
        Started started = start_measured(x, *m->common, m->title, m->command);
        const long pid = started.program->pid();
        xt::FrameCounter counter(x, started.window);
        const double cpu_start = cpu_seconds(pid);
        const long rss_start = rss_kib(pid);
        const auto count_from = Clock::now();
        counter.watch(std::chrono::duration_cast<Millis>(std::chrono::duration<double>(m->seconds)));
        const double counted = std::chrono::duration<double>(Clock::now() - count_from).count();
        const double cpu_end = cpu_seconds(pid);
        const long rss_end = rss_kib(pid);
        const long peak = peak_rss_kib(pid);
        const int exit_code = stop_with_escape(x, started);
        const auto &frames = counter.frames();
        std::vector<double> intervals;
        for (std::size_t i = 1; i < frames.size(); ++i) intervals.push_back(ms_between(frames[i - 1], frames[i]));
        const double fps = frames.size() > 1 ? static_cast<double>(frames.size() - 1) /
                                                   ms_between(frames.front(), frames.back()) * 1000.0
                                             : 0.0;
        std::printf("first_frame_ms=%.1f frames=%zu fps=%.2f median_ms=%.2f p1_ms=%.2f p99_ms=%.2f "
                    "cpu_per_s=%.4f rss_start_kib=%ld rss_growth_kib=%ld peak_rss_kib=%ld exit=%d\n",
                    ms_between(started.exec_time, started.first_frame), frames.size(), fps, percentile(intervals, 50),
                    percentile(intervals, 1), percentile(intervals, 99),
                    counted > 0 ? (cpu_end - cpu_start) / counted : 0.0, rss_start, rss_end - rss_start, peak,
                    exit_code);
        return exit_code == 0 ? 0 : 1;
    });
}

// sample TITLE SECONDS -- COMMAND...: the same start, then one line a second,
// "second=N frames=F rss_kib=R", then ESC and "exit=N".
int cmd_sample(const Args &args)
{
    const auto m = measured_of(args);
    if (!m) return 2;
    return said([&] {
        const xt::Connection x(m->common->display);
        Started started = start_measured(x, *m->common, m->title, m->command);
        xt::FrameCounter counter(x, started.window);
        for (long second = 1; second <= static_cast<long>(m->seconds); ++second) {
            counter.reset();
            counter.watch(1000ms);
            std::printf("second=%ld frames=%zu rss_kib=%ld\n", second, counter.frames().size(),
                        rss_kib(started.program->pid()));
            std::fflush(stdout);
        }
        const int exit_code = stop_with_escape(x, started);
        std::printf("exit=%d\n", exit_code);
        return exit_code == 0 ? 0 : 1;
    });
}

}  // namespace

const std::vector<Verb> &backend_verbs()
{
    static const std::vector<Verb> table = {
        {"keys", "KEY... [--display=NAME] [--wait=SECONDS]", cmd_keys},
        {"hold", "KEY FILE [--display=NAME] [--wait=SECONDS]", cmd_hold},
        {"measure", "TITLE SECONDS [--display=NAME] [--wait=SECONDS] -- COMMAND [ARGS...]", cmd_measure},
        {"sample", "TITLE SECONDS [--display=NAME] [--wait=SECONDS] -- COMMAND [ARGS...]", cmd_sample},
    };
    return table;
}

}  // namespace drive
