/*
 * Maps the first command-line argument to a verb's function and returns that function's status.
 * Both forms of run_verb drop the program's own name and hand the rest to dispatch, which searches
 * the core's table and then the backend's. usage prints from the same two tables, so a row added
 * to either is both listed and runnable.
 */
#include "dispatch.h"

#include "cases.h"
#include "desktop.h"
#include "verbs.h"

#include <filesystem>
#include <iostream>

namespace drive {

const std::vector<Verb> &verb_table()
{
    static const std::vector<Verb> table = {
        {"case", "NAME --program=EXE --reference=PNG [case options] [-- ARGS...]", cmd_case},
        {"cases", "(the runs of this desktop, one a line: name, case, options and arguments, tab-separated)", cmd_cases},
        {"confirm", "--program=EXE --reference=PNG --build-dir=DIR --json=FILE [--log=FILE] [--picture=PNG] [--display=NAME]", cmd_confirm},
        {"report", "--build-dir=DIR --json=FILE (--log=FILE --status=N | --build-step=STEP --build-log=FILE) [...]",
         cmd_report},
    };
    return table;
}

namespace {
int usage(std::ostream &out)
{
    out << "usage:\n";
    for (const auto *verbs : {&verb_table(), &backend_verbs()}) {
        for (const Verb &verb : *verbs) out << "  tolvane-drive " << verb.name << ' ' << verb.usage << '\n';
    }
    out << "cases:\n";
    for (const CaseInfo &c : case_table()) out << "  " << c.name << ": " << c.checks << '\n';
    return 2;
}

int dispatch(const Args &args)
{
    if (args.empty()) return usage(std::cerr);
    // usage returns 2, so help that was asked for ends with 0; the two numbers must change
    // together.
    if (args[0] == "help" || args[0] == "--help") return usage(std::cout) - 2;
    // The core's table comes first, so its verb wins over a backend's of the same name.
    for (const auto *verbs : {&verb_table(), &backend_verbs()}) {
        for (const Verb &verb : *verbs) {
            // The verb's own name is dropped: "case NAME" passes a list that starts at NAME.
            if (args[0] == verb.name) return verb.run(Args(args.begin() + 1, args.end()));
        }
    }
    std::cerr << "tolvane-drive: no verb '" << args[0] << "' on this desktop\n";
    return usage(std::cerr);
}
}  // namespace

int run_verb(int argc, char **argv) { return dispatch(Args(argv + 1, argv + argc)); }

#ifdef _WIN32
// The arguments as UTF-8, whatever the ANSI code page.
int run_verb(int argc, wchar_t **argv)
{
    Args args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8_of(std::filesystem::path(argv[i])));
    return dispatch(args);
}
#endif

}  // namespace drive
