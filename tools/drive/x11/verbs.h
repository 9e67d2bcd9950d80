// What the verbs only X has share (x11/cmd_*.cpp): the options each takes,
// the display they drive the window on, the program measure and sample start,
// and the table main() picks them from (backend_verbs()).
#pragma once

#include "core/desktop.h"
#include "core/verbs.h"
#include "x11/xclient.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace drive {

int cmd_keys(const Args &args);
int cmd_hold(const Args &args);
int cmd_measure(const Args &args);
int cmd_sample(const Args &args);

// --display=NAME (DISPLAY when not given) and --wait=SECONDS, which each of
// these verbs takes; none, said so, when they are wrong.
struct XVerbOptions {
    Options options;
    std::string display;
    Millis wait;
};
std::optional<XVerbOptions> x_verb_options(const Args &args, std::chrono::seconds default_wait);

// The display, as the core's waits look at it (desktop) and through an X
// client of the verb's own for what the desktop does not do: keys by any
// name, frames counted for a figure.
struct XDisplay {
    explicit XDisplay(const std::string &name) : desktop(open_desktop(name, 10s)), x(name) {}
    std::unique_ptr<Desktop> desktop;
    xt::Connection x;
};

// The keysym of an X key name (F12, Escape); none, said so, for no key.
std::optional<unsigned long> key_named(const std::string &name);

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

// measure and sample: TITLE SECONDS [options] -- COMMAND...; none when the
// arguments are not these.
struct Measured {
    XVerbOptions common;
    std::string title;
    double seconds = 0;
    std::vector<std::string> command;
};
std::optional<Measured> measured_of(const Args &args);

// The command measure and sample started, once its window has shown its
// first frame.
struct Started {
    std::unique_ptr<Program> program;
    xt::WindowId window = 0;
    Clock::time_point exec_time, first_frame;
};
Started start_measured(XDisplay &display, const Measured &measured);

// Presses ESC and waits: the exit code (128 + signal when a signal ended
// it, -1 when it had to be killed).
int stop_with_escape(const XDisplay &display, Started &started);

}  // namespace drive
