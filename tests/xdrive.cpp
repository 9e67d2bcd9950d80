// tolvane-xdrive: drives the program's window from a script, with the same X
// client the tests use.
//
//   tolvane-xdrive DISPLAY confirm PNG_PATH
//       waits for the window and its first full frame, saves the screen as
//       PNG_PATH, then presses ESC.
#include "xclient.h"

#include <X11/keysym.h>

#include <cstring>
#include <iostream>
#include <thread>

namespace {

constexpr const char *title = "Quenwick Build Confirmation";

int confirm(const xt::Connection &x, const std::string &png_path)
{
    using namespace std::chrono_literals;
    const auto window = x.wait_for_window(title, 30s);
    if (!window) {
        std::cerr << "tolvane-xdrive: no window titled \"" << title << "\" appeared within 30 s\n";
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

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[2], "confirm") == 0) {
        try {
            const xt::Connection x(argv[1]);
            return confirm(x, argv[3]);
        } catch (const std::exception &error) {
            std::cerr << "tolvane-xdrive: " << error.what() << '\n';
            return 1;
        }
    }
    std::cerr << "usage: tolvane-xdrive DISPLAY confirm PNG_PATH\n";
    return 2;
}
