// The setup report: a few plain lines headed by the verdict (CONFIRMED, NOT
// CONFIRMED or NOT BUILT) and the same as one JSON object for machines. When
// the screen was confirmed it gives what the build really used (from the
// CMake cache, the compiler, the library's log); when not, the cause and what
// to do about it, from the log, the exit, the environment and a probe of the
// display. Written by `tolvane-drive report` (scripts/run) and at the end of
// `tolvane-drive confirm`.
#pragma once

#include "desktop.h"
#include "probe.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace drive {

// One check of a confirmation: what it looked at, how it came out and what
// it measured or saw ("60.2 frames a second over 1.0 s"). A check not made
// says why in its figure and never counts as passed.
struct Check {
    enum class Result { passed, failed, not_made };
    std::string id;    // "screen", "frame-rate", ...
    std::string name;  // what the report calls it
    Result result = Result::not_made;
    std::string figure;
    // A failed check: the cause the report tells of it (a row of causes.cpp).
    std::string cause;
};
const char *result_word(Check::Result result);  // "passed", "failed", "not made"

struct ReportInput {
    std::filesystem::path build_dir;
    // The clone; empty: the cache's CMAKE_HOME_DIRECTORY, else the current
    // folder. Paths in the build's errors are named relative to it.
    std::filesystem::path source_dir;
    std::filesystem::path log;  // the library's log (the program's standard output)
    std::optional<Exit> exit;   // how the program ended; none when it was not built or not started
    std::filesystem::path json;
    // Empty: the environment's DISPLAY, else its WAYLAND_DISPLAY.
    std::string display;
    bool virtual_display = false;  // a private X server of this run, not the user's display
    std::filesystem::path picture;  // the picture this run saved, on a virtual display
    // What the watcher said when the screen was not seen (its last line
    // counts; "" when it said nothing); none when it was seen or not watched.
    std::optional<std::string> screen_error;
    // The display's server accepts connections and never answers: the
    // program was not started, as it would wait for that server for ever.
    bool display_silent = false;
    std::vector<std::string> running_displays;  // the X servers listening here (":0", ":1", ...)
    std::string session_display;                // the one of the user's own session, if known
    std::string stopped;      // the signal the run sent to stop the program ("SIGTERM")
    std::string runner = "scripts/run";  // what ran and stopped it, as the report names it
    std::string interrupted;  // the signal that interrupted the run ("SIGINT")
    std::string stopped_step;  // what the run stopped when interrupted ("cmake --build ... (pid 12)")
    // Not built: the step the build stopped in (lock, dependencies, configure
    // or build), its output, the same step's output in the C locale when the
    // user's translates (whose words tell the cause), and scripts/bootstrap's
    // errors.
    std::string build_step;
    std::filesystem::path build_log, classify_log, bootstrap_errors;
    Environment env;  // the program's environment, as changes to this process's
    // What a confirm checked, in order; empty where no program was watched
    // (tolvane-drive report). CONFIRMED needs every one passed.
    std::vector<Check> checks;
};

// The build steps a report of a program that was not built may name.
inline constexpr const char *build_steps[] = {"lock", "dependencies", "configure", "build"};

// Gathers the facts, decides the verdict and the cause, prints the report on
// OUT and writes its JSON file. 0 when confirmed; 1 when not, or when the
// JSON file could not be written (the report says why).
int write_report(const ReportInput &input, std::ostream &out, Probe &probe);
int write_report(const ReportInput &input, std::ostream &out);  // with platform_probe()

}  // namespace drive
