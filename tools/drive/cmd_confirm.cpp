// tolvane-drive confirm --program=EXE --reference=PNG --build-dir=DIR --json=FILE
//     [--log=FILE] [--picture=PNG] [--display=NAME] [--wait=SECONDS]
//     [--virtual-display] [--user-closes] [--running-displays=":0 :1"]
//     [--session-display=NAME] [--runner=NAME] [--hold=SECONDS] [-- ARGS...]
// What the confirm target and scripts/run run: starts the program with its
// log in FILE, waits for its window to show the confirmation screen, the
// reference picture PNG (or for
// the program's end), saves the screen, measures the frame rate (over
// --hold=, 1 s at least), presses ESC, starts it again for the close control,
// and prints the setup report with each check, whose JSON goes to --json.
// With --user-closes (scripts/run on the user's own display) the user closes
// the first window, and ESC gets a start of its own too. Where the desktop
// cannot be watched (macOS) the user closes the window and the report is
// told from the log: the window's checks are not made. A display that
// accepts the connection and never answers ends the run within 10 s, before
// the program starts. SIGINT, SIGTERM or SIGHUP (Ctrl+C on Windows) stop the
// program, and the report says so. Exit status 0 only when the screen was seen
// (or, closed by the user, the program ended with status 0); 128 + N when
// signal N interrupted it. --runner names what stopped the program in the
// report ("scripts/run"; "the confirm target" when not given).
#include "core/cases.h"
#include "core/log.h"
#include "core/report.h"
#include "core/verbs.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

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

// A frame rate within these is the program's 60 a second on a loaded
// machine (docs/setup-report.md gives the runs behind them).
constexpr double lowest_frame_rate = 50, highest_frame_rate = 70;
// Work beside the program slows every program's frames for a while (a
// compile's burst); a rate too low is measured again, up to this many
// times in all, and the best one judged. Too high is never the machine's.
constexpr int frame_rate_tries = 4;
// A program closed by ESC or its close control ends within a few frames of
// it; one that ends later ended by itself.
constexpr Millis closing_limit{1000};
// What the library logs only for a flag or call the program must not make.
constexpr const char *forbidden_lines[] = {"INFO: DISPLAY: Trying to enable VSYNC", "INFO: DISPLAY: Trying to enable MSAA"};

std::string fixed(double value, int decimals)
{
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(decimals);
    text << value;
    return text.str();
}

// The confirmation's checks in the report's order, each not made until it is.
class Checks {
public:
    explicit Checks(const std::string &not_made) : not_made_(not_made)
    {
        for (const auto &[id, name] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"screen", "the screen (compared whole)"},
                 {"window", "one window, its title, size and place"},
                 {"frame-rate", "the frame rate"},
                 {"escape", "ESC closing the window"},
                 {"close", "the close control (its own start)"},
                 {"exit", "the exit status and closing log sequence"},
                 {"log", "the log holds the library's lines only"},
                 {"release", "the library's release as it logged it"},
                 {"left-running", "nothing of the program's left running"}}) {
            list.push_back({id, name, Check::Result::not_made, not_made, ""});
        }
    }
    void pass(const std::string &id, const std::string &figure) { set(id, Check::Result::passed, figure, ""); }
    void failed(const std::string &id, const std::string &figure, const std::string &cause = "check-failed")
    {
        set(id, Check::Result::failed, figure, cause);
    }
    void not_made(const std::string &id, const std::string &why) { set(id, Check::Result::not_made, why, ""); }
    bool passed(const std::string &id) const { return find(id).result == Check::Result::passed; }
    // Each check not made yet was not made for WHY.
    void rest_not_made(const std::string &why)
    {
        for (Check &check : list) {
            if (check.result == Check::Result::not_made && check.figure == not_made_) check.figure = why;
        }
    }
    std::vector<Check> list;

private:
    std::string not_made_;
    const Check &find(const std::string &id) const
    {
        return *std::find_if(list.begin(), list.end(), [&](const Check &c) { return c.id == id; });
    }
    void set(const std::string &id, Check::Result result, const std::string &figure, const std::string &cause)
    {
        Check &check = const_cast<Check &>(find(id));
        // The first failure of a check is the one it reports.
        if (check.result == Check::Result::failed) return;
        check.result = result;
        check.figure = figure;
        check.cause = cause;
    }
};

// The frame rate as measured: the best of the tries it took, or none where
// the desktop cannot count the window's frames.
struct FrameRate {
    std::optional<double> best;
    int tries = 0;
    Millis each{};
};

FrameRate measure_frame_rate(Desktop &desktop, WindowHandle window, Program &program, Millis each)
{
    FrameRate rate{.best = std::nullopt, .tries = 0, .each = each};
    while (rate.tries < frame_rate_tries && !program.exit()) {
        const auto measured = desktop.frame_rate(window, each);
        ++rate.tries;
        if (!measured) break;
        rate.best = std::max(rate.best.value_or(0), *measured);
        if (*measured >= lowest_frame_rate) break;
    }
    return rate;
}

void judge_frame_rate(Checks &checks, const Desktop &desktop, const FrameRate &rate, Program &program)
{
    const bool exact = desktop.frame_rate_counts_frames_alone();
    const std::string bounds = exact ? "bounds " + fixed(lowest_frame_rate, 0) + " to " + fixed(highest_frame_rate, 0)
                                     : "at least " + fixed(lowest_frame_rate, 0) + "; " + desktop.name() +
                                           " counts the program's looks at its queue, so no upper bound tells";
    const std::string over = rate.tries > 1
                                 ? " at best over " + std::to_string(rate.tries) + " tries of " + seconds_of(rate.each) + " s"
                                 : " over " + seconds_of(rate.each) + " s";
    if (program.exit()) {
        checks.not_made("frame-rate", "the program ended while it was measured");
    } else if (!rate.best) {
        checks.not_made("frame-rate", desktop.name() + " cannot count the window's frames");
    } else if (*rate.best < lowest_frame_rate) {
        checks.failed("frame-rate", fixed(*rate.best, 1) + " frames a second" + over + ", " +
                                        (exact ? "outside the " : "not ") + bounds +
                                        "; other work on the machine slows it too, so on a busy one run again when it is idle");
    } else if (exact && *rate.best > highest_frame_rate) {
        checks.failed("frame-rate", fixed(*rate.best, 1) + " frames a second" + over + ", outside the " + bounds);
    } else {
        checks.pass("frame-rate", fixed(*rate.best, 1) + " frames a second" + over + " (" + bounds + ")");
    }
}

// How a program closed by HOW ended: within the closing limit, later by
// itself, or not at all (then stopped). Its status and closing sequence go
// to the exit check, what it left running to its own.
// The window's going is what the user sees, and what is timed: a process
// takes its time to end after it (2 s under Wine, measured on 2027-01-02).
// WINDOW: the window HOW closed, where the driver watches it.
void judge_closing(Checks &checks, const std::string &id, const std::string &how, Program &program,
                   std::string &stopped, Desktop *desktop = nullptr, WindowHandle window = 0)
{
    const auto asked = Clock::now();
    std::optional<Exit> ended;
    bool gone = false;
    while (!(ended = program.wait_for_exit(10ms)) && Clock::now() - asked < closing_limit) {
        if ((gone = desktop && !desktop->is_open(window))) break;
    }
    const auto took = std::chrono::duration<double>(Clock::now() - asked).count();
    if (ended || gone) {
        checks.pass(id, std::string(gone ? "the window went " : "the program ended ") + fixed(took, 2) + " s after " + how);
        ended = program.wait_for_exit(10s);
        if (!ended) {
            stopped = program.stop();
            checks.failed(id, "the window went after " + how + ", and the program still ran 10 s later; stopped with " + stopped,
                          id == "escape" ? "hang-after-escape" : "close-ignored");
        }
    } else if ((ended = program.wait_for_exit(10s - closing_limit))) {
        const auto later = std::chrono::duration<double>(Clock::now() - asked).count();
        checks.failed(id,
                      how + " did not close the window: the program ended by itself " + fixed(later, 1) + " s after it (" +
                          describe(*ended) + "), not within " + seconds_of(closing_limit) + " s",
                      id == "escape" ? "escape-ignored" : "close-ignored");
    } else {
        stopped = program.stop();
        checks.failed(id, "the program still ran 10 s after " + how + " and was stopped with " + stopped,
                      id == "escape" ? "hang-after-escape" : "close-ignored");
    }
    ended = program.exit();
    const std::string out = program.stdout_text();
    if (ended && !ended->signalled && ended->code != 0) {
        // Closed by the driver, the status is the fault; else the log tells why.
        checks.failed("exit", "status " + std::to_string(ended->code) + " after " + how + ", not 0",
                      desktop ? "status-after-close" : "");
    } else if (ended && ended->signalled) {
        checks.failed("exit", "the program died of " + describe(*ended) + " after " + how, "");
    } else if (stopped.empty()) {
        const std::string closing = check_closing(out);
        if (closing.empty()) {
            checks.pass("exit", "status 0, and the log ends with the library's whole closing sequence");
        } else {
            checks.failed("exit", "status 0 after " + how + ", but " + closing.substr(0, closing.find(';')));
        }
    }
    if (const auto left = program.left_running(); !left.empty()) {
        program.stop_left_running();
        std::string names;
        for (const std::string &name : left) names += (names.empty() ? "" : ", ") + name;
        checks.failed("left-running", names + " still ran after the program ended (started by it); stopped", "left-running");
    } else if (!checks.passed("left-running")) {
        checks.pass("left-running", "nothing the program started still runs");
    }
}

// The log of a start: the library's lines only, none of a flag or call the
// program must not make, and the release it names.
void judge_log(Checks &checks, const std::string &out)
{
    // The confirm verb logs both streams to one file.
    std::string fault = check_log_lines(out, false, "its log (standard output and error)");
    for (const char *line : forbidden_lines) {
        for (const std::string &logged : lines_of(out)) {
            if (fault.empty() && logged.rfind(line, 0) == 0) {
                fault = "the library logged \"" + logged + "\": the program set a flag it must not";
            }
        }
    }
    if (fault.empty()) {
        checks.pass("log", "the library's log lines alone, none of a flag the program must not set");
    } else {
        checks.failed("log", fault);
    }
    if (const auto release = logged_value(out, "INFO: Initializing raylib ")) {
        checks.pass("release", "raylib " + *release);
    } else {
        checks.failed("release", "the log names no release (no \"Initializing raylib\" line)");
    }
}

// A start of its own for one way of closing: its window and screen, then
// HOW closes it.
void own_start(Checks &checks, Desktop &desktop, const Launch &launch, const Image &reference, Millis wait,
               const std::string &id, const std::string &how, std::string &stopped)
{
    auto program = start_program(launch);
    WindowHandle window_of_start = 0;
    try {
        const WindowHandle window = window_of_start = wait_for_window(desktop, *program, wait);
        wait_for_screen(desktop, *program, window, reference, wait);
        if (id == "escape") {
            desktop.press(window, {Key::escape});
        } else {
            desktop.close(window);
        }
    } catch (const Interrupted &) {
        throw;
    } catch (const std::exception &error) {
        const std::string said = error.what();
        checks.failed(id, "its own start did not show the screen: " + said.substr(0, said.find('\n')));
        program->stop();
        return;
    }
    judge_closing(checks, id, how, *program, stopped, &desktop, window_of_start);
    judge_log(checks, program->stdout_text());
}
// The report of a run whose display was lost, written from what it had.
std::function<int()> report_of_lost_display;
int display_lost()
{
    // Once: what the report does may find the connection lost again.
    const auto report = std::exchange(report_of_lost_display, nullptr);
    const int status = report ? report() : 1;
    std::cout << std::flush;  // the process ends without flushing
    return status;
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
    Millis wait = 30s, hold = 1s;
    try {
        if (const auto seconds = options.value("wait")) wait = Millis(static_cast<long>(std::stod(*seconds) * 1000));
        if (const auto seconds = options.value("hold")) hold = std::max<Millis>(1s, Millis(static_cast<long>(std::stod(*seconds) * 1000)));
    } catch (const std::logic_error &) {
        std::cerr << "tolvane-drive confirm: --wait= and --hold= are numbers of seconds\n";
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
    Checks checks(desktop ? "the screen was not seen" : (unwatched.empty() ? std::string("the user's desktop is not watched") : unwatched));
    auto program = start_program(launch);
    // The display's end ends the program too; its log tells the cause.
    report_of_lost_display = [&] {
        if (!program->wait_for_exit(3s)) report.stopped = program->stop();
        report.exit = program->exit();
        checks.failed(checks.passed("screen") ? "window" : "screen", "the connection to " + (desktop ? desktop->name() : report.display) + " was lost", "");
        checks.rest_not_made("the connection to the display was lost");
        report.checks = checks.list;
        if (!picture.empty() && fs::exists(picture)) report.picture = picture;
        write();
        return 1;
    };
    on_desktop_lost(display_lost);
    try {
        if (desktop) {
            const Image reference_screen = load_reference(path_of_utf8(*reference));
            const WindowHandle window = wait_for_window(*desktop, *program, wait);
            const SeenScreen seen = see_screen(*desktop, *program, window, reference_screen, wait, launch.cwd);
            if (!picture.empty() && !write_picture(seen.image, picture)) fail(cannot_write(picture));
            checks.pass("screen", "every pixel of the 800 × 450 reference: " + seen.how);
            std::cout << "==> " << seen.how << "; measuring the frame rate over " << seconds_of(hold) << " s\n" << std::flush;
            const WindowShape before = desktop->shape_of(window);
            const FrameRate rate = measure_frame_rate(*desktop, window, *program, hold);
            const WindowShape after = desktop->shape_of(window);
            const auto windows = desktop->windows_of(*program);
            const auto ended = program->exit();
            const bool ended_before_escape = ended.has_value();
            if (ended) {
                // A crash is told by its signal or code.
                const bool crashed = ended->signalled || ended->code != 0;
                checks.failed("window", "the program ended by itself (" + describe(*ended) + ") while its screen was shown",
                              crashed ? "" : "ended-by-itself");
                checks.rest_not_made("the program had ended by itself before ESC");
            } else if (windows.size() != 1) {
                checks.failed("window", "the program shows " + std::to_string(windows.size()) + " windows, not one");
            } else if (after.left != before.left || after.top != before.top) {
                checks.failed("window", "the window moved from " + std::to_string(before.left) + ", " +
                                            std::to_string(before.top) + " to " + std::to_string(after.left) + ", " +
                                            std::to_string(after.top) + " while its screen was shown");
            } else {
                checks.pass("window", "one window, titled " + std::string(window_title) + ", " +
                                          std::to_string(after.client_width) + " × " + std::to_string(after.client_height) +
                                          ", where the library put it (" + std::to_string(after.left) + ", " +
                                          std::to_string(after.top) + ")");
            }
            judge_frame_rate(checks, *desktop, rate, *program);
            if (!program->exit()) {
                if (user_closes) {
                    std::cout << "==> close the window (ESC or its close control)\n" << std::flush;
                    while (!program->wait_for_exit(100ms)) check_interruption();
                    checks.not_made("escape", "the user closed the window; ESC gets a start of its own");
                    judge_closing(checks, "exit", "the user closed it", *program, report.stopped);
                } else {
                    std::cout << "==> pressing ESC\n" << std::flush;
                    desktop->press(window, {Key::escape});
                    judge_closing(checks, "escape", "ESC", *program, report.stopped, desktop.get(), window);
                }
            }
            judge_log(checks, program->stdout_text());
            // The later starts' stops are theirs, not the report's program's.
            std::string later_stop;
            if (user_closes && checks.passed("exit")) {
                own_start(checks, *desktop, launch, reference_screen, wait, "escape", "ESC", later_stop);
            } else if (user_closes && !ended_before_escape) {
                checks.not_made("escape", "the first start did not close as it must, so ESC got no start of its own");
            }
            if (checks.passed("exit")) {
                own_start(checks, *desktop, launch, reference_screen, wait, "close", "the close control", later_stop);
            } else if (!ended_before_escape) {
                checks.not_made("close", "the first start did not close as it must, so the close control got no start of its own");
            }
        } else {
            std::cout << "==> " << (unwatched.empty() ? "close the window (ESC or its close control)" : unwatched + ": close the window yourself")
                      << "; the report is told from the log\n"
                      << std::flush;
            while (!program->wait_for_exit(100ms)) check_interruption();
            judge_closing(checks, "exit", "the user closed it", *program, report.stopped);
            judge_log(checks, program->stdout_text());
        }
    } catch (const Interrupted &) {
        report.interrupted = interruption();
    } catch (const std::exception &error) {
        std::cerr << "tolvane-drive: " << error.what() << '\n';
        // A program that failed by itself is told by its log and status; the
        // watcher's words (their first line) tell the rest.
        const auto ended = program->exit();
        const std::string said = error.what();
        const std::string first_line = said.substr(0, said.find('\n'));
        if (said.rfind("the program's window is titled", 0) == 0) {
            checks.failed("window", said, "other-title");
        } else {
            checks.failed("screen", first_line, "");
            if (!ended || (!ended->signalled && ended->code == 0)) report.screen_error = first_line;
        }
    }
    if (!program->exit()) report.stopped = program->stop();
    report.exit = program->exit();
    report.checks = checks.list;
    if (!report.screen_error && report.interrupted.empty() && !picture.empty() && fs::exists(picture)) {
        report.picture = picture;
    }
    const int verdict = write();
    // Written: a display lost from now on (closing the connection) ends the
    // driver with the report's status.
    report_of_lost_display = [verdict] { return verdict; };
    if (!report.interrupted.empty()) return status_of_interruption(report.interrupted);
    // A program that ended by itself with another status: that status.
    if (report.stopped.empty() && report.exit && (report.exit->signalled || report.exit->code != 0)) {
        return static_cast<int>(report.exit->signalled ? 128 + report.exit->code : report.exit->code);
    }
    return verdict;
}

}  // namespace drive
