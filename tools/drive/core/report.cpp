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
    const report::Told told = report::tell(facts);
    report::Strings warnings = report::screen_warnings(facts, told);
    for (std::string &warning : report::capture_warnings(facts)) warnings.push_back(std::move(warning));
    report::print(out, facts, told, warnings);
    bool escaped_bytes = false;
    const std::string text = report::json_text(facts, told, warnings, escaped_bytes);
    if (escaped_bytes) out << "  note:     " << report::not_utf8_note << "\n";
    if (const std::string error = json::write_whole(input.json, text); !error.empty()) {
        out << "  report:   " << utf8_of(input.json) << " could not be written: " << error << "\n";
        return 1;
    }
    return told.cause ? 1 : 0;
}

int write_report(const ReportInput &input, std::ostream &out) { return write_report(input, out, *platform_probe()); }

}  // namespace drive
