// sample TITLE SECONDS -- COMMAND...: the start of measure, then one line a
// second, "second=N frames=F rss_kib=R", then ESC and "exit=N".
#include "posix/process.h"
#include "x11/verbs.h"

#include <cstdio>

namespace drive {

int cmd_sample(const Args &args)
{
    const auto m = measured_of(args);
    if (!m) return 2;
    return said([&] {
        XDisplay display(m->common.display);
        Started started = start_measured(display, *m);
        xt::FrameCounter counter(display.x, started.window);
        for (long second = 1; second <= static_cast<long>(m->seconds); ++second) {
            counter.reset();
            counter.watch(1000ms);
            std::printf("second=%ld frames=%zu rss_kib=%ld\n", second, counter.frames().size(),
                        rss_kib(started.program->pid()));
            std::fflush(stdout);
        }
        const int exit_code = stop_with_escape(display, started);
        std::printf("exit=%d\n", exit_code);
        return exit_code == 0 ? 0 : 1;
    });
}

}  // namespace drive
