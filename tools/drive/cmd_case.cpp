// tolvane-drive case NAME --program=EXE --reference=PNG [--folder=NAME]
//     [--path-bytes=N] [--screenshots=saved|cut] [--ctrl-f12=gif|screenshot] [--cause=WORDS]
//     [--window-s=N] [--exit-ms=N] [--env=NAME=VALUE | --env=NAME]...
//     [--display=NAME] [-- ARGS...]
// Runs one case of the table (tolvane-drive help lists them), or one of the
// runs of this desktop (tolvane-drive cases lists them), in a folder of its
// own below the current one: removed when the case passed, kept and
// named when it failed. --env=NAME alone removes NAME from the program's
// environment. --screenshots=cut: F12 saves nothing, as raylib cuts the
// screenshot's path where the start folder is too long for its
// MAX_FILEPATH_LENGTH. Exit status 0 passed, 1 failed, 2 wrong arguments.
//
// tolvane-drive cases
// Lists the runs of this desktop, one a line, the tests' registration among
// them: its name, the case and its options and arguments, separated by tabs.
#include "core/cases.h"
#include "core/verbs.h"

#include <iostream>

namespace drive {

int cmd_case(const Args &args)
{
    Options options = Options::parse(args);
    if (options.positional.size() != 1) {
        std::cerr << "tolvane-drive case: name one case (tolvane-drive help lists them)\n";
        return 2;
    }
    CaseOptions run;
    run.name = options.positional[0];
    if (const RunInfo *named = find_run(run.name)) {
        // Its own options first, so that the command line's win.
        const Options own = Options::parse(named->args);
        run.name = named->test_case;
        options.named.insert(options.named.begin(), own.named.begin(), own.named.end());
        options.rest.insert(options.rest.begin(), own.rest.begin(), own.rest.end());
    }
    if (!find_case(run.name)) {
        std::cerr << "tolvane-drive case: no case named '" << run.name << "' (tolvane-drive help lists them)\n";
        return 2;
    }
    run.args = options.rest;
    try {
        for (const auto &[name, value] : options.named) {
            if (name == "program") run.program = path_of_utf8(value);
            else if (name == "reference") run.reference = path_of_utf8(value);
            else if (name == "folder") run.folder = value;
            else if (name == "path-bytes") run.path_bytes = std::stoul(value);
            else if (name == "screenshots" && (value == "saved" || value == "cut")) run.screenshots_cut = value == "cut";
            else if (name == "ctrl-f12") run.ctrl_f12 = value;
            else if (name == "cause") run.cause = value;
            else if (name == "window-s") run.window_wait = std::chrono::seconds(std::stoi(value));
            else if (name == "exit-ms") run.exit_limit = Millis(std::stoi(value));
            else if (name == "display") continue;
            else if (name == "env") {
                const auto equals = value.find('=');
                if (equals == std::string::npos) run.env[value] = std::nullopt;
                else run.env[value.substr(0, equals)] = value.substr(equals + 1);
            } else {
                std::cerr << "tolvane-drive case: unknown option --" << name << '\n';
                return 2;
            }
        }
    } catch (const std::logic_error &) {
        std::cerr << "tolvane-drive case: not a number in an option\n";
        return 2;
    }
    if (run.program.empty() || (run.name != "fails" && run.reference.empty())) {
        std::cerr << "tolvane-drive case: --program= is needed, and --reference= for every case but fails\n";
        return 2;
    }
    if (!std::filesystem::is_regular_file(run.program)) {
        std::cerr << "tolvane-drive case: no program at " << utf8_of(run.program) << '\n';
        return 2;
    }
    try {
        auto desktop = open_desktop(options.value("display").value_or(""), 10s);
        return run_case(*desktop, run, std::cout, std::cerr);
    } catch (const std::exception &error) {
        std::cerr << "tolvane-drive case: " << error.what() << '\n';
        return 1;
    }
}

int cmd_cases(const Args &args)
{
    if (!args.empty()) {
        std::cerr << "tolvane-drive cases: takes no arguments\n";
        return 2;
    }
    for (const RunInfo &named : run_table()) {
        std::cout << named.name << '\t' << named.test_case;
        for (const std::string &arg : named.args) std::cout << '\t' << arg;
        std::cout << '\n';
    }
    return 0;
}

}  // namespace drive
