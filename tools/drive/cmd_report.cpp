// tolvane-drive report: the setup report at the end of scripts/run, of a
// program that ran or of one that was not built.
//
//   report --build-dir=DIR --log=FILE --status=N --json=FILE
//          [--display=NAME] [--display-kind=user|virtual] [--picture=PNG]
//          [--screen-error=FILE] [--running-displays="LIST"]
//          [--session-display=NAME] [--stopped=SIGNAL] [--interrupted=SIGNAL]
//   report --build-dir=DIR --log=FILE --interrupted=SIGNAL --json=FILE [--display=...]
//   report --build-dir=DIR --build-step=STEP --build-log=FILE --json=FILE
//          [--classify-log=FILE] [--bootstrap-errors=FILE] [--interrupted=SIGNAL]
//          [--stopped-step="COMMAND (pid N)"]
//
//   --status            the program's exit status as the shell gives it (128 + N: signal N)
//   --display           empty or not given: the environment's DISPLAY, else WAYLAND_DISPLAY
//   --display-kind      user: the caller's display; virtual: a private Xvfb the run started
//   --screen-error      a file whose last line is what the watcher said when the screen was not seen
//   --running-displays  the X servers listening on this machine (":0 :1 ...")
//   --session-display   the one of them that belongs to the user's session, if known
//   --stopped           the signal the run itself sent to stop the program
//   --interrupted       the signal that interrupted the run (Ctrl-C: SIGINT); without --status=,
//                       the run was interrupted after the build, before the program started
//   --stopped-step      the build step the run stopped for that signal, with its pid
//   --build-step        lock, dependencies, configure or build: where the build stopped
//   --classify-log      the failed step's output in the C locale, whose words tell the cause
//
// Empty values count as not given. The program's environment is this one's.
#include "core/report.h"
#include "core/verbs.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace drive {

namespace {

int wrong(const std::string &what)
{
    std::cerr << "tolvane-drive report: " << what << " (tolvane-drive help shows the options)\n";
    return 2;
}

}  // namespace

int cmd_report(const Args &args)
{
    static const std::set<std::string> known = {
        "build-dir", "log", "status", "json", "display", "display-kind", "picture", "screen-error", "running-displays",
        "session-display", "stopped", "interrupted", "build-step", "build-log", "classify-log", "bootstrap-errors",
        "stopped-step"};
    const Options options = Options::parse(args);
    for (const auto &[name, value] : options.named) {
        if (!known.count(name)) return wrong("unknown option '--" + name + "='");
    }
    if (!options.positional.empty()) return wrong("unexpected argument '" + options.positional[0] + "'");
    if (!options.rest.empty()) return wrong("nothing follows '--'");
    const auto text = [&](const std::string &name) { return options.value(name).value_or(""); };
    const auto path = [&](const std::string &name) { return path_of_utf8(text(name)); };

    ReportInput input;
    input.build_dir = path("build-dir");
    input.json = path("json");
    input.display = text("display");
    input.picture = path("picture");
    input.session_display = text("session-display");
    input.stopped = text("stopped");
    input.interrupted = text("interrupted");
    input.stopped_step = text("stopped-step");
    input.build_step = text("build-step");
    input.build_log = path("build-log");
    input.classify_log = path("classify-log");
    input.bootstrap_errors = path("bootstrap-errors");
    std::istringstream displays(text("running-displays"));
    input.running_displays.assign(std::istream_iterator<std::string>(displays), std::istream_iterator<std::string>());
    if (!text("screen-error").empty()) {
        std::ifstream said(path("screen-error"), std::ios::binary);
        input.screen_error = std::string(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
    }

    if (!input.build_step.empty()) {
        if (input.build_dir.empty() || input.build_log.empty() || input.json.empty()) {
            return wrong("--build-step= needs --build-dir=, --build-log= and --json=");
        }
        if (std::find(std::begin(build_steps), std::end(build_steps), input.build_step) == std::end(build_steps)) {
            return wrong("--build-step= is lock, dependencies, configure or build");
        }
    } else {
        const std::string status = text("status");
        const bool started = !status.empty() || input.interrupted.empty();
        if (input.build_dir.empty() || text("log").empty() || input.json.empty() ||
            (started && (status.empty() || status.size() > 10 || status.find_first_not_of("0123456789") != std::string::npos))) {
            return wrong("--build-dir=, --log=, --status= (a number) and --json= are needed");
        }
        input.log = path("log");
        if (started) {
            const long code = std::stol(status);
#ifdef _WIN32
            input.exit = Exit{false, code};
#else
            input.exit = code > 128 ? Exit{true, code - 128} : Exit{false, code};
#endif
        }
    }
    const std::string kind = text("display-kind");
    if (!kind.empty() && kind != "user" && kind != "virtual") return wrong("--display-kind= is user or virtual");
    input.virtual_display = kind == "virtual";
    return write_report(input, std::cout);
}

}  // namespace drive
