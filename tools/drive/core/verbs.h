// The driver's verbs, one file each (cmd_*.cpp), and the table main() picks
// them from. Each gets the arguments after its name and returns the exit
// status: 0 done, 1 failed (said on standard error), 2 wrong arguments.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drive {

using Args = std::vector<std::string>;

struct Verb {
    const char *name;
    const char *usage;  // the arguments, for the usage text
    int (*run)(const Args &args);
};
// The verbs every desktop has, then the backend's own (backend_verbs()).
const std::vector<Verb> &verb_table();
const std::vector<Verb> &backend_verbs();

// --name=value options: the value of NAME, or none.
struct Options {
    std::vector<std::pair<std::string, std::string>> named;
    std::vector<std::string> positional, rest;  // rest: what follows "--"
    static Options parse(const Args &args);
    std::optional<std::string> value(const std::string &name) const;
    std::vector<std::string> values(const std::string &name) const;
};

int cmd_case(const Args &args);
int cmd_cases(const Args &args);
int cmd_confirm(const Args &args);
int cmd_report(const Args &args);

}  // namespace drive
