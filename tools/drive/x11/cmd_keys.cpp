// keys KEY...: waits for the window's first whole frame (120 s by default),
// then taps each key (an X keysym name such as F12 or Escape) a second apart.
#include "core/waits.h"
#include "x11/verbs.h"

#include <thread>

namespace drive {

int cmd_keys(const Args &args)
{
    const auto common = x_verb_options(args, 120s);
    if (!common) return 2;
    const auto &names = common->options.positional;
    if (names.empty()) return 2;
    std::vector<unsigned long> keys;
    for (const auto &name : names) {
        const auto key = key_named(name);
        if (!key) return 2;
        keys.push_back(*key);
    }
    return said([&] {
        const XDisplay display(common->display);
        const auto window = wait_for_whole_frame(*display.desktop, common->wait);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            display.x.tap_key(window, keys[i]);
            if (i + 1 < keys.size()) std::this_thread::sleep_for(1s);
        }
        return 0;
    });
}

}  // namespace drive
