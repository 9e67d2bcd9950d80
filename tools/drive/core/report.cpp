#include "report.h"

#include "json.h"
#include "report_render.h"

namespace drive {

const char *result_word(Check::Result result)
{
    switch (result) {
    case Check::Result::passed: return "passed";
    case Check::Result::failed: return "failed";
    case Check::Result::not_made: break;
    }
    return "not made";
}

// The facts, the first cause of the table that holds for them (none when
// the screen was confirmed), and the report of both.
int write_report(const ReportInput &input, std::ostream &out, Probe &probe)
{
    const report::Facts facts(input, probe);
    report::Told told = report::tell(facts);
    report::Strings warnings = report::screen_warnings(facts, told);
    for (std::string &warning : report::capture_warnings(facts)) warnings.push_back(std::move(warning));
    bool escaped_bytes = false;
    const std::string text = report::json_text(facts, told, warnings, escaped_bytes);
    const std::string error = json::write_whole(input.json, text);
    // A confirmation with no record of it is not one: the verdict printed
    // agrees with the status, 1.
    if (!error.empty() && !told.cause) {
        static const report::Cause unrecorded{.id = "report-not-written", .phase = report::Phase::run,
                                              .platform = report::Platform::any, .test = nullptr,
                                              .words = nullptr, .remedies = nullptr, .evidence = {}};
        told.cause = &unrecorded;
        told.words = "tolvane showed its screen, but this run's report could not be written: " + utf8_of(input.json) +
                     ": " + error;
        told.remedies = {"free some space on the disk that holds " + utf8_of(input.json.parent_path()) +
                         " (or let this user write there), then run again"};
    }
    report::print(out, facts, told, warnings);
    if (escaped_bytes) out << "  note:     " << report::not_utf8_note << "\n";
    if (!error.empty()) {
        out << "  report:   " << utf8_of(input.json) << " could not be written: " << error << "\n";
        return 1;
    }
    return told.cause ? 1 : 0;
}

// The platform's probe is a temporary that lives until the whole expression is done, so it
// outlasts the Report that refers to it.
int write_report(const ReportInput &input, std::ostream &out) { return write_report(input, out, *platform_probe()); }

}  // namespace drive
