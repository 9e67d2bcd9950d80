// tolvane-drive: drives tolvane's window from outside, as a user's desktop
// would, and tells what the user would see. One verb a run:
//
//   tolvane-drive VERB [--name=value...] [ARGS...] [-- PROGRAM ARGS...]
//
// `tolvane-drive help` lists the verbs of this desktop and the cases.
#include "core/cases.h"
#include "core/verbs.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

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
    if (args[0] == "help" || args[0] == "--help") return usage(std::cout) - 2;
    for (const auto *verbs : {&verb_table(), &backend_verbs()}) {
        for (const Verb &verb : *verbs) {
            if (args[0] == verb.name) return verb.run(Args(args.begin() + 1, args.end()));
        }
    }
    std::cerr << "tolvane-drive: no verb '" << args[0] << "' on this desktop\n";
    return usage(std::cerr);
}
}  // namespace

}  // namespace drive

#ifdef _WIN32
// The arguments as UTF-8, whatever the ANSI code page.
int wmain(int argc, wchar_t **argv)
{
    drive::Args args;
    for (int i = 1; i < argc; ++i) args.push_back(drive::utf8_of(std::filesystem::path(argv[i])));
    return drive::dispatch(args);
}
#else
int main(int argc, char **argv) { return drive::dispatch(drive::Args(argv + 1, argv + argc)); }
#endif
