// hold KEY FILE: as keys, then holds KEY down until FILE exists (the same
// time again at most): a program that draws a frame in seconds, as under
// Valgrind on a busy machine, may never see a shorter press.
#include "core/waits.h"
#include "x11/verbs.h"

#include <filesystem>
#include <thread>

namespace drive {

int cmd_hold(const Args &args)
{
    const auto common = x_verb_options(args, 120s);
    if (!common) return 2;
    if (common->options.positional.size() != 2) return 2;
    const auto key = key_named(common->options.positional[0]);
    if (!key) return 2;
    const std::filesystem::path file = common->options.positional[1];
    return said([&] {
        const XDisplay display(common->display);
        const auto window = wait_for_whole_frame(*display.desktop, common->wait);
        display.x.focus(window);
        display.x.press(*key, true);
        const auto deadline = Clock::now() + common->wait;
        bool written = false;
        while (!(written = std::filesystem::exists(file)) && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
        display.x.press(*key, false);
        if (!written) {
            fail(common->options.positional[0] + " was held for " + seconds_of(common->wait) + " s and " +
                 file.string() + " did not appear");
        }
        return 0;
    });
}

}  // namespace drive
