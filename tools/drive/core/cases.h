// The cases every desktop runs alike: the same names, the same checks and the
// same messages on Linux, under Wine and on a Windows host. Each case starts
// the program in a folder of its own, drives its window through the desktop
// and judges what the user would see.
#pragma once

#include "desktop.h"
#include "waits.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace drive {

struct CaseOptions {
    std::string name;  // a case of case_table()
    std::filesystem::path program, reference;
    std::filesystem::path work_dir;  // where the case's folder goes (the current one when empty)
    std::string folder;              // the start folder's name, UTF-8 ("start" when empty)
    std::size_t path_bytes = 0;      // CJK letters added to it until its path is this long
    bool screenshots_cut = false;    // f12: raylib cuts the screenshot's path (the start folder is too long for it)
    std::string ctrl_f12;            // what the release's Ctrl+F12 does: gif or screenshot
    std::string cause;               // fails: words a log line must hold
    std::vector<std::string> args;   // the program's arguments
    std::map<std::string, std::optional<std::string>> env;  // changes to the program's environment
    std::chrono::seconds window_wait{20};  // how long the window may take to show its screen
    Millis exit_limit{4000};                // how soon after ESC or close it must have ended
};

struct CaseInfo {
    const char *name;
    const char *checks;  // one line for the usage text
    void (*run)(class CaseRun &run);
};
const std::vector<CaseInfo> &case_table();
const CaseInfo *find_case(const std::string &name);  // none when there is no such case

// A case run under a name of its own, with its options and, after "--", the
// program's arguments (core/cases.def): the runs of this desktop, as the
// tests register them.
struct RunInfo {
    std::string name, test_case;
    std::vector<std::string> args;
};
const std::vector<RunInfo> &run_table();
const RunInfo *find_run(const std::string &name);  // none when this desktop has no such run

// Runs one case: 0 when it passed, 1 when it failed (said on err, with the
// folder kept for inspection). Progress goes to out.
int run_case(Desktop &desktop, const CaseOptions &options, std::ostream &out, std::ostream &err);

// The screen once the window shows the confirmation screen. Where the
// desktop gives none of the window's pixels, the program's own F12
// screenshot (screenshot000.png in its start folder) stands for it; HOW says
// which, for the user.
struct SeenScreen {
    Image image;
    bool from_screenshot = false;
    std::string how;
};
SeenScreen see_screen(Desktop &desktop, Program &program, WindowHandle window, const Image &reference, Millis limit,
                      const std::filesystem::path &start_dir);

// A picture the program writes, once it is whole (10 s at most).
Image wait_for_picture(Program &program, const std::filesystem::path &path);

Image load_reference(const std::filesystem::path &path);

}  // namespace drive
