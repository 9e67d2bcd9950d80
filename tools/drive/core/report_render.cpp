/*
 * Turns the gathered facts and the cause told for them into the setup report: aligned plain lines
 * from print, one JSON object from json_text. The presence of a cause selects the wording, and
 * verdict puts the same choice in a word or two. The two warning functions work out their texts
 * separately, and both renderers take the finished list, so a caller can give each the same
 * warnings. The picture and log files are looked up on disk while rendering, so they must be in
 * place by then.
 */
#include "report_render.h"

#include "json.h"
#include "screen.h"

namespace drive::report {

namespace {

// Used for the plain lines only: json_text hands an empty fact to the writer's string_or_null
// instead.
std::string or_unknown(const std::string &value) { return value.empty() ? "unknown" : value; }

void print_confirmed(std::ostream &out, const Facts &f)
{
    const std::string display_text =
        f.display + (f.in.virtual_display ? ", a private virtual X display (Xvfb) of this run" : ", the user's display");
    const OpenGlFacts &gl = f.gl;
    // The OpenGL facts are optional, and value_or("") folds an absent one into the empty string,
    // so both print as "unknown". An empty GLFW source is left out together with its comma.
    out << "tolvane: CONFIRMED: the window opened and showed its screen; exit status " << f.status_text() << "\n"
        << "  compiler: " << or_unknown(f.compiler) << " (" << or_unknown(f.compiler_version) << ")\n"
        << "  CMake:    " << or_unknown(f.cmake_version) << "\n"
        << "  raylib:   " << or_unknown(f.raylib_version) << ", " << or_unknown(f.raylib_source) << "\n"
        << "  GLFW:     " << or_unknown(f.glfw_version) << (f.glfw_source.empty() ? "" : ", " + f.glfw_source) << "\n"
        << "  OpenGL:   " << or_unknown(gl.version.value_or("")) << "; GLSL " << or_unknown(gl.glsl.value_or("")) << "; "
        << or_unknown(gl.renderer.value_or("")) << " by " << or_unknown(gl.vendor.value_or("")) << "\n"
        << "  display:  " << display_text << "\n";
}

// What the confirmation checked, a line each, after the verdict's facts.
void print_checks(std::ostream &out, const Facts &f)
{
    // print calls this whatever the verdict; an empty list of checks adds no line.
    for (const Check &check : f.in.checks) {
        out << "  check:    " << check.name << ": " << result_word(check.result) << " (" << check.figure << ")\n";
    }
}

void print_cause(std::ostream &out, const Told &told)
{
    out << "  cause:    " << told.words << "\n";
    for (const std::string &remedy : told.remedies) out << "  remedy:   " << remedy << "\n";
}

void print_not_built(std::ostream &out, const Facts &f, const Told &told)
{
    // An interrupted build is worded by what interrupted it. Naming told.step as failed would
    // blame a step that was merely stopped.
    if (!f.in.interrupted.empty()) {
        out << "tolvane: NOT BUILT: the run was interrupted (" << f.in.interrupted << "), so there is no program to start\n";
    } else {
        out << "tolvane: NOT BUILT: the " << told.step << " step failed, so there is no program to start\n";
    }
    print_cause(out, told);
    // The lines of told.logged are labelled "error" for a build, but "logged" in
    // print_not_confirmed.
    for (const std::string &error : told.logged) out << "  error:    " << error << "\n";
    out << "  compiler: " << or_unknown(f.compiler) << (f.compiler_version.empty() ? "" : " (" + f.compiler_version + ")") << "\n"
        << "  CMake:    " << or_unknown(f.cmake_version) << "\n"
        << "  raylib:   " << or_unknown(f.raylib_version) << (f.raylib_source.empty() ? "" : ", " + f.raylib_source) << "\n";
}

void print_not_confirmed(std::ostream &out, const Facts &f, const Told &told)
{
    // No status means the program was not started, so status_text is asked only when there is a
    // status to word.
    out << "tolvane: NOT CONFIRMED; " << (f.status ? "exit status " + f.status_text() : "the program was not started");
    // The runner's own signal is told apart from a crash. With in.stopped "SIGTERM", an end by
    // SIGTERM is said to be sent by the runner, while an end by SIGSEGV prints just "(SIGSEGV)".
    if (f.stopped_by_run()) {
        out << " (" << f.signal << ", sent by " << f.in.runner << " to stop it)";
    } else if (!f.signal.empty()) {
        out << " (" << f.signal << ")";
    }
    out << "\n";
    print_cause(out, told);
    for (const std::string &line : told.logged) out << "  logged:   " << line << "\n";
}

}  // namespace

const char *const not_utf8_note =
    "some values hold bytes that are not UTF-8 (a path in the clone, say): report.json writes each such byte as "
    "\\udcXX, which Python's os.fsencode turns back into that byte";

std::string verdict(const Facts &facts, const Told &told)
{
    // Tested before the cause, because a failed build that has a cause would otherwise come out as
    // "not confirmed".
    if (facts.not_built()) return "not built";
    return told.cause ? "not confirmed" : "confirmed";
}

Strings screen_warnings(const Facts &f, const Told &told)
{
    // There is no window to measure when nothing was built or the display was not reached. The
    // colon picks out X display names such as ":0"; a Wayland name such as "wayland-0" has none
    // and is not probed.
    if (f.not_built() || !contains(f.display, ":") || (told.cause && told.cause->display_unreached)) return {};
    const auto screen = f.probe.screen_size(f.display, f.in.env);
    if (!screen) return {};
    // Positive where the window exceeds the screen. A 1024 × 400 screen gives wide = -224 and tall
    // = 50, so only the height is warned of; an exact fit gives 0 and no warning.
    const int wide = screen_width - screen->width, tall = screen_height - screen->height;
    if (wide <= 0 && tall <= 0) return {};
    std::string beyond;
    if (wide > 0) beyond = std::to_string(wide) + " pixels of its width";
    // The word "pixels" is said once: a 640 × 400 screen gives "160 pixels of its width and 50 of
    // its height".
    if (tall > 0) beyond += wide > 0 ? " and " + std::to_string(tall) + " of its height" : std::to_string(tall) + " pixels of its height";
    return {"the window (" + std::to_string(screen_width) + " × " + std::to_string(screen_height) +
            ") is larger than the screen of " + f.display + " (" + std::to_string(screen->width) + " × " +
            std::to_string(screen->height) + "): " + beyond +
            " lie beyond the screen, so part of the confirmation screen cannot be seen"};
}

Strings capture_warnings(const Facts &f)
{
    // A limit of 0 means unknown, not that no folder fits, so nothing can be claimed about the
    // start folder.
    if (f.not_built() || f.capture_folder_bytes == 0) return {};
    // Lengths are in bytes, not characters, and a folder exactly at the limit still fits. One that
    // raylib could not read gets the warning whatever its length here, and the text then gives no
    // number.
    if (f.start_folder_read && f.start_folder.size() <= f.capture_folder_bytes) return {};
    const std::string length =
        f.start_folder_read ? std::to_string(f.start_folder.size()) + " bytes long" : "too long for raylib to read";
    return {"the start folder " + f.start_folder + " is " + length + ": raylib " + f.raylib_version +
            " (MAX_FILEPATH_LENGTH " + f.max_filepath_length + ") saves F12's screenshots only in start folders of up to " +
            std::to_string(f.capture_folder_bytes) +
            " bytes, so F12 and Ctrl+F12 save nothing here; start the program in a shorter folder, or build raylib with "
            "-DMAX_FILEPATH_LENGTH=4096"};
}

void print(std::ostream &out, const Facts &f, const Told &told, const Strings &warnings)
{
    // Branches on the cause first, whereas verdict asks not_built first. The two agree as long as
    // a run that was not built comes with a cause.
    if (!told.cause) {
        print_confirmed(out, f);
    } else if (f.not_built()) {
        print_not_built(out, f, told);
    } else {
        print_not_confirmed(out, f, told);
    }
    print_checks(out, f);
    for (const std::string &warning : warnings) out << "  warning:  " << warning << "\n";
    // An empty picture file is left out, while the log below is named even when it is empty.
    if (non_empty_file(f.in.picture)) out << "  picture:  " << utf8_of(f.in.picture) << "\n";
    // A run stopped before the program started has no log of it to name.
    out << "  log:      " << (existing_file(f.log) ? utf8_of(f.log) : "none") << "\n";
}

namespace {
// Takes the caller's writer rather than making its own, so that bytes escaped in a check's texts
// count towards json_text's escaped_bytes.
std::string checks_json(json::Writer &w, const std::vector<Check> &checks)
{
    // Without this an empty list would be spread over two lines as a bracket, a newline and a
    // bracket.
    if (checks.empty()) return "[]";
    std::string text = "[";
    for (const Check &check : checks) {
        // Text longer than the opening bracket means that an element came before, so every element
        // but the first is preceded by a comma.
        text += (text.size() > 1 ? ",\n    " : "\n    ") +
                json::Writer::inline_object({{"id", w.string(check.id)},
                                             {"name", w.string(check.name)},
                                             {"result", w.string(result_word(check.result))},
                                             {"figure", w.string(check.figure)},
                                             {"cause", w.string_or_null(check.cause)}});
    }
    return text + "\n  ]";
}
}  // namespace

// One writer encodes all the strings, as it also keeps whether any byte had to be escaped. The
// result goes out through escaped_bytes, which is overwritten whatever it held.
std::string json_text(const Facts &f, const Told &told, const Strings &warnings, bool &escaped_bytes)
{
    json::Writer w;
    const auto optional = [&](const std::optional<std::string> &value) { return w.string_or_null(value.value_or("")); };
    const auto pair = [&](const char *a, const std::string &x, const char *b, const std::string &y) {
        return json::Writer::inline_object({{a, w.string_or_null(x)}, {b, w.string_or_null(y)}});
    };
    // The build object quotes just the first logged line as its error; the whole list is still
    // written under "logged".
    const std::string error = told.logged.empty() ? "" : told.logged.front();
    // Each second value is JSON text already encoded, which is why the status and "null" go in
    // without quotes. The status is decimal here: 0xC0000005 in the plain report is 3221225477 in
    // this one.
    std::vector<std::pair<std::string, std::string>> fields = {
        {"verdict", w.string(verdict(f, told))},
        {"exit_status", f.status ? std::to_string(*f.status) : "null"},
        {"signal", w.string_or_null(f.signal)},
        {"stopped_by_run", w.string_or_null(f.in.stopped)},
        {"interrupted_by", w.string_or_null(f.in.interrupted)},
        {"compiler", pair("path", f.compiler, "version", f.compiler_version)},
        {"cmake_version", w.string_or_null(f.cmake_version)},
        {"raylib", pair("version", f.raylib_version, "source", f.raylib_source)},
        {"glfw", pair("version", f.glfw_version, "source", f.glfw_source)},
        {"opengl", json::Writer::inline_object({{"vendor", optional(f.gl.vendor)},
                                                {"renderer", optional(f.gl.renderer)},
                                                {"version", optional(f.gl.version)},
                                                {"glsl", optional(f.gl.glsl)}})},
        {"display", json::Writer::inline_object({{"name", w.string_or_null(f.display)},
                                                 {"kind", w.string(f.in.virtual_display ? "virtual" : "user")}})},
        {"x_servers", w.array(f.in.running_displays)},
        {"picture", w.string_or_null(non_empty_file(f.in.picture) ? utf8_of(f.in.picture) : "")},
        {"log", w.string_or_null(existing_file(f.log) ? utf8_of(f.log) : "")},
        {"cause", w.string_or_null(told.cause ? told.cause->id : "")},
        {"cause_text", w.string_or_null(told.words)},
        {"remedies", w.array(told.remedies)},
        {"build", f.not_built() ? json::Writer::inline_object({{"step", w.string(told.step)},
                                                               {"error", w.string_or_null(error)},
                                                               {"log", w.string(utf8_of(f.in.build_log))}})
                                : "null"},
        {"logged", w.array(told.logged)},
        {"checks", checks_json(w, f.in.checks)},
        {"warnings", w.array(warnings)},
    };
    // Has to follow the building of the fields, since the writer learns of escaped bytes only
    // while encoding them. Read earlier, it would miss them and the note would be left out.
    escaped_bytes = w.escaped_bytes();
    if (escaped_bytes) fields.emplace_back("note", w.string(not_utf8_note));
    return json::object_lines(fields);
}

}  // namespace drive::report
