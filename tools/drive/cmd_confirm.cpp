// tolvane-drive confirm --program=EXE --reference=PNG --build-dir=DIR --json=FILE
//     [--log=FILE] [--picture=PNG] [--display=NAME] [--wait=SECONDS]
//     [--virtual-display] [--user-closes] [--running-displays=":0 :1"]
//     [--session-display=NAME] [--runner=NAME] [-- ARGS...]
// What the confirm target and scripts/run run: starts the program with its
// log in FILE, waits for its window to show the confirmation screen, the
// reference picture PNG (or for
// the program's end), saves the screen, presses ESC, and prints the setup
// report, whose JSON goes to --json. With --user-closes (scripts/run on the
// user's own display), and where the desktop cannot be watched (macOS), the
// user closes the window and the report is told from the log. A display that
// accepts the connection and never answers ends the run within 10 s, before
// the program starts. SIGINT, SIGTERM or SIGHUP (Ctrl+C on Windows) stop the
// program, and the report says so. Exit status 0 only when the screen was seen
// (or, closed by the user, the program ended with status 0); 128 + N when
// signal N interrupted it. --runner names what stopped the program in the
// report ("scripts/run"; "the confirm target" when not given).
#include "core/cases.h"
#include "core/report.h"
#include "core/verbs.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace drive {

namespace fs = std::filesystem;

namespace {
bool flag(const Options &options, const char *name)
{
    return std::find(options.positional.begin(), options.positional.end(), name) != options.positional.end();
}

std::vector<std::string> words_of(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Why a picture could not be written: most often a full disk.
std::string cannot_write(const fs::path &picture)
{
    std::error_code error;
    const auto space = fs::space(picture.parent_path(), error);
    std::string why = "cannot write " + utf8_of(picture);
    if (!error && space.available < 1024 * 1024) {
        why += ": the disk that holds it is full (No space left on device; " + std::to_string(space.available / 1024) +
               " KiB free)";
    }
    return why;
}

int status_of_interruption(const std::string &signal)
{
    if (signal == "SIGINT") return 130;
    if (signal == "SIGHUP") return 129;
    return 143;
}
}  // namespace

int cmd_confirm(const Args &args)
{
    const Options options = Options::parse(args);
    const auto program_path = options.value("program");
    const auto build_dir = options.value("build-dir");
    const auto json = options.value("json");
    const auto reference = options.value("reference");
    if (!program_path || !reference || !build_dir || !json) {
        std::cerr << "tolvane-drive confirm: --program=, --reference=, --build-dir= and --json= are needed\n";
        return 2;
    }
    Millis wait = 30s;
    try {
        if (const auto seconds = options.value("wait")) wait = Millis(static_cast<long>(std::stod(*seconds) * 1000));
    } catch (const std::logic_error &) {
        std::cerr << "tolvane-drive confirm: --wait= is a number of seconds\n";
        return 2;
    }
    catch_interruptions();
    ReportInput report;
    report.build_dir = path_of_utf8(*build_dir);
    report.json = path_of_utf8(*json);
    report.log = path_of_utf8(options.value("log").value_or(utf8_of(report.build_dir / "confirm" / "tolvane.log")));
    report.display = options.value("display").value_or("");
    report.virtual_display = flag(options, "--virtual-display");
    report.running_displays = words_of(options.value("running-displays").value_or(""));
    report.session_display = options.value("session-display").value_or("");
    report.runner = options.value("runner").value_or("the confirm target");
    const bool user_closes = flag(options, "--user-closes");
    const fs::path picture = path_of_utf8(options.value("picture").value_or(""));
    const fs::path program_file = path_of_utf8(*program_path);

    // The report, then one line on how the program ended and where its
    // picture is.
    auto write = [&report] {
        std::cout << "==> setup report (also in " << utf8_of(report.json) << ")\n" << std::flush;
        const int verdict = write_report(report, std::cout);
        // A signal's end as the shell gives it, 128 + N.
        const auto ended = [](const Exit &exit) {
            return exit.signalled ? "status " + std::to_string(128 + exit.code) : describe(exit);
        };
        std::cout << (report.exit ? "tolvane exited with " + ended(*report.exit) : std::string("tolvane was not started"))
                  << (report.picture.empty() ? "; no picture of the screen was saved"
                                             : "; screen saved to " + utf8_of(report.picture))
                  << '\n';
        return verdict;
    };
    std::error_code ignored;
    fs::create_directories(report.log.parent_path(), ignored);
    if (!picture.empty()) fs::remove(picture, ignored);
    if (!fs::is_regular_file(program_file)) {
        // Nothing to start: the report says what the build lacks.
        report.build_step = "build";
        report.build_log = report.log;
        std::ofstream(report.log) << "error: " << utf8_of(program_file) << " is not there: the program was not built\n";
        return write();
    }

    std::unique_ptr<Desktop> desktop;
    std::string unwatched;
    try {
        desktop = open_desktop(report.display, 10s);
    } catch (const std::exception &error) {
        unwatched = error.what();
    }
    if (!desktop && unwatched.find("did not answer") != std::string::npos) {
        // The program would wait for that server for ever.
        report.screen_error = unwatched;
        report.display_silent = true;
        return write();
    }
    if (user_closes) desktop.reset();
    Launch launch;
    launch.program = program_file;
    launch.cwd = report.log.parent_path();
    launch.stdout_path = report.log;
    launch.stderr_path = report.log;  // Xlib says why it failed on standard error
    launch.args = options.rest;
    if (!report.display.empty()) launch.env["DISPLAY"] = report.display;
    std::cout << "==> starting " << utf8_of(program_file) << " on " << (desktop ? desktop->name() : "the desktop")
              << " (log: " << utf8_of(report.log) << ")\n"
              << std::flush;
    auto program = start_program(launch);
    try {
        if (desktop) {
            const WindowHandle window = wait_for_window(*desktop, *program, wait);
            const SeenScreen seen =
                see_screen(*desktop, *program, window, load_reference(path_of_utf8(*reference)), wait, launch.cwd);
            if (!picture.empty() && !write_picture(seen.image, picture)) fail(cannot_write(picture));
            std::cout << "==> " << seen.how << ": pressing ESC\n" << std::flush;
            desktop->press(window, {Key::escape});
            if (!program->wait_for_exit(10s)) fail("the program still ran 10 s after ESC");
        } else {
            std::cout << "==> " << (unwatched.empty() ? "close the window (ESC or its close control)" : unwatched + ": close the window yourself")
                      << "; the report is told from the log\n"
                      << std::flush;
            while (!program->wait_for_exit(100ms)) check_interruption();
        }
    } catch (const Interrupted &) {
        report.interrupted = interruption();
    } catch (const std::exception &error) {
        std::cerr << "tolvane-drive: " << error.what() << '\n';
        // A program that failed by itself is told by its log and status; the
        // watcher's words (their first line) tell the rest.
        const auto ended = program->exit();
        if (!ended || (!ended->signalled && ended->code == 0)) {
            const std::string said = error.what();
            report.screen_error = said.substr(0, said.find('\n'));
        }
    }
    if (!program->exit()) report.stopped = program->stop();
    report.exit = program->exit();
    if (!report.screen_error && report.interrupted.empty() && !picture.empty() && fs::exists(picture)) {
        report.picture = picture;
    }
    const int verdict = write();
    if (!report.interrupted.empty()) return status_of_interruption(report.interrupted);
    // A program that ended by itself with another status: that status.
    if (report.stopped.empty() && report.exit && (report.exit->signalled || report.exit->code != 0)) {
        return static_cast<int>(report.exit->signalled ? 128 + report.exit->code : report.exit->code);
    }
    return verdict;
}

}  // namespace drive
