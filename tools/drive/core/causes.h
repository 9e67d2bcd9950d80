// The causes the setup report knows, as one ordered table (causes.cpp): a
// row a cause, the first row whose test holds telling it. A new cause is a
// row there, a fixture case in tests/report/report_test.cpp and an entry in
// docs/setup-report.md; the report's tests fail for a row without either.
#pragma once

#include "report_facts.h"

#include <span>

namespace drive::report {

// Whether a cause is of a program that ran, of one that was not built, or both.
enum class Phase { run, build, both };
// The programs a cause applies to: any, a Windows one, or one that is not
// (an X11 program; on macOS none of these causes' lines are logged).
enum class Platform { any, windows, x11 };

// The lines a cause quotes: none, the first three the test holds, the
// watcher's last, the last three problem lines, the build's first error (as
// the user saw it), or the one line its test found.
enum class Quote { nothing, lines, watcher, problems, first_error, found };
struct Evidence {
    Quote quote = Quote::nothing;
    LineTest test = nullptr;  // Quote::lines
};

// What a cause's test found, for its words and remedies.
struct Found {
    std::string form;  // which of the cause's forms, where it has several
    std::string name, file, package, detail;
    std::string line;             // Quote::found: the line quoted
    const char *step = nullptr;   // the step named, where the cause's forms name different ones
};

struct Cause {
    const char *id;
    Phase phase;
    Platform platform;
    bool (*test)(const Facts &, Found &);  // how it is recognised
    std::string (*words)(const Facts &, const Found &);
    Strings (*remedies)(const Facts &, const Found &);
    Evidence evidence;
    // A build: the step it names; none: the step the build stopped in.
    const char *step = nullptr;
    // No display answered the program (none was set, or it refused or was
    // lost): its screen is not measured.
    bool display_unreached = false;
};

// The table, in the order its rows are tried.
std::span<const Cause> causes();

// A cause as the report tells it; none when the screen was confirmed.
struct Told {
    const Cause *cause = nullptr;
    std::string words;
    Strings remedies, logged;
    std::string step;  // a build: the step it names
};
Told tell(const Facts &facts);

}  // namespace drive::report
