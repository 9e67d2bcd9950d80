/*
 * Turns a verb's arguments into checked options and runs the part that measure and sample share.
 * Arguments are parsed before any display is opened, so a bad one costs no connection and starts
 * no program. measured_of() builds on x_verb_options(), start_measured() then launches the command
 * and waits for its first frame, and stop_with_escape() needs the window and program that this
 * wait returned.
 */
#include "x11/verbs.h"

#include "core/waits.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>

namespace drive {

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

std::optional<XVerbOptions> x_verb_options(const Args &args, std::chrono::seconds default_wait)
{
    XVerbOptions common{Options::parse(args), "", default_wait};
    common.display = common.options.value("display").value_or(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    try {
        if (const auto wait = common.options.value("wait")) {
            // Fractions count: 2.5 becomes 2500 ms. std::stod throws invalid_argument or
            // out_of_range, both of them logic_errors, so the one catch below covers either.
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

std::optional<unsigned long> key_named(const std::string &name)
{
    const KeySym key = XStringToKeysym(name.c_str());
    if (key != NoSymbol) return key;
    std::cerr << "tolvane-drive: no key named " << name << '\n';
    return std::nullopt;
}

std::optional<Measured> measured_of(const Args &args)
{
    auto common = x_verb_options(args, 30s);
    if (!common) return std::nullopt;
    Measured m{std::move(*common), "", 0, {}};
    // Refers into m, since common has been moved from by now.
    const auto &p = m.common.options.positional;
    m.command = m.common.options.rest;
    if (p.size() != 2 || m.command.empty()) return std::nullopt;
    m.title = p[0];
    try {
        m.seconds = std::stod(p[1]);
    } catch (const std::logic_error &) {
        return std::nullopt;
    }
    return m;
}

Started start_measured(XDisplay &display, const Measured &measured)
{
    Started started;
    Launch launch;
    launch.program = measured.command.at(0);
    launch.args.assign(measured.command.begin() + 1, measured.command.end());
    launch.cwd = std::filesystem::current_path();
    launch.env["DISPLAY"] = measured.common.display;
    // Read just before the launch, so the time to the first frame includes starting the process.
    started.exec_time = Clock::now();
    started.program = start_program(launch);
    const FirstFrame first = wait_for_first_frame(*display.desktop, measured.title, measured.common.wait);
    started.window = first.window;
    started.first_frame = first.shown;
    return started;
}

int stop_with_escape(const XDisplay &display, Started &started)
{
    display.x.tap_key(started.window, XK_Escape);
    const auto exit = started.program->wait_for_exit(10s);
    if (!exit) {
        started.program->kill();
        return -1;
    }
    // A program ended by signal 11 gives 139, as a shell would report it. Both this and the -1
    // above are non-zero, so measure and sample then return 1.
    return static_cast<int>(exit->signalled ? 128 + exit->code : exit->code);
}

}  // namespace drive
