// measure TITLE SECONDS -- COMMAND...: starts COMMAND, waits for its window
// and first frame, counts the frames it presents for SECONDS and prints
// first_frame_ms (start to the first frame), frames, fps, median_ms, p1_ms
// and p99_ms (frame intervals), cpu_per_s (CPU seconds a second while
// counting), rss_start_kib, rss_growth_kib, peak_rss_kib and exit.
#include "posix/process.h"
#include "x11/verbs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace drive {

namespace {
double ms_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Sorts its own copy, so the caller's intervals keep their order, then interpolates between the
// two nearest ranks. For 10, 20, 30 and 40 at p = 50 the rank is 1.5, so the result is 20 + 10 *
// 0.5 = 25. An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = p / 100.0 * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    const auto high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}
}  // namespace

int cmd_measure(const Args &args)
{
    const auto m = measured_of(args);
    if (!m) return 2;
    return said([&] {
        XDisplay display(m->common.display);
        Started started = start_measured(display, *m);
        const long pid = started.program->pid();
        // Made after the first frame was seen, so the count covers the running program and not its
        // start.
        xt::FrameCounter counter(display.x, started.window);
        const double cpu_start = cpu_seconds(pid);
        const long rss_start = rss_kib(pid);
        const auto count_from = Clock::now();
        counter.watch(std::chrono::duration_cast<Millis>(std::chrono::duration<double>(m->seconds)));
        // The CPU figure is divided by the time that really passed, since watch() can run a little
        // past the seconds asked for.
        const double counted = std::chrono::duration<double>(Clock::now() - count_from).count();
        const double cpu_end = cpu_seconds(pid);
        const long rss_end = rss_kib(pid);
        const long peak = peak_rss_kib(pid);
        // CPU and memory are read by pid above, while the program still runs; this call ends it.
        const int exit_code = stop_with_escape(display, started);
        const auto &frames = counter.frames();
        std::vector<double> intervals;
        for (std::size_t i = 1; i < frames.size(); ++i) intervals.push_back(ms_between(frames[i - 1], frames[i]));
        // N frames span N - 1 intervals: 61 frames over 1000 ms are 60 fps. The counter keeps only
        // frames more than 2 ms apart, so with two or more frames the divisor is not zero.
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

}  // namespace drive
