/*
 * Turns what a build or a run left behind (CMake's cache, the logs, an exit status, the watcher's
 * words) into one verdict with a cause and its remedies, printed as text and written as JSON.
 * write_report makes a Report and calls write(), which gathers the facts, classifies either the
 * build or the run, prints, and writes the JSON file last. The steps share the Report's members,
 * so a classifier needs gather_facts before it, and print needs both. A cause is the first case
 * that holds in a long chain of tests on the tools' English words, so moving a case changes what
 * users are told.
 */
#include "report.h"

#include "json.h"
#include "log.h"
#include "screen.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

namespace drive {

namespace fs = std::filesystem;

namespace {

// --- text ---------------------------------------------------------------------
// All matching here is on bytes, as in the C locale: nothing depends on the
// user's (in tr_TR.UTF-8 a range [A-Z] does not hold "I").

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
// substr cuts the length to what TEXT has, so a text shorter than PREFIX just compares unequal,
// and an empty prefix always matches.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
// The range from tab to carriage return takes in newline, vertical tab and form feed as well.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_word(char c) { return is_digit(c) || is_upper(c) || (c >= 'a' && c <= 'z') || c == '_'; }

// The result is a copy, so it may outlive the text that the argument points into; a text of blanks
// alone gives an empty string.
std::string trim_left(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    return std::string(text);
}

// The length of the run of characters at TEXT[at] that KEEP holds.
std::size_t run_of(std::string_view text, std::size_t at, const std::function<bool(char)> &keep)
{
    // AT may lie at the end of TEXT or past it: the loop then does not start and the length is 0.
    // Callers rely on this when they look behind a colon that ends a line.
    std::size_t end = at;
    while (end < text.size() && keep(text[end])) ++end;
    return end - at;
}

// A separator is written only when something is already there, so leading empty items leave no
// trace: "" and "a" give "a".
std::string joined(const std::vector<std::string> &items, std::string_view separator)
{
    std::string out;
    for (const std::string &item : items) out += (out.empty() ? "" : std::string(separator)) + item;
    return out;
}

// Binary mode keeps the bytes as they are on every platform. None means that the file could not be
// opened; an empty file gives an empty string.
std::optional<std::string> read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An unset path or a file that cannot be opened counts as having no text, so callers may ask for
// files that need not exist (a stamp, a bootstrap log) without testing first.
std::vector<std::string> file_lines(const fs::path &path)
{
    if (path.empty()) return {};
    return lines_of(read_file(path).value_or(""));
}

bool non_empty_file(const fs::path &path)
{
    std::error_code ec;
    // The error code is tested last because file_size reports a failure as the largest number
    // there is, which would pass for a size above 0.
    return !path.empty() && fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// A shell pattern of literal text and '*', as a case label matches it.
bool glob_match(std::string_view pattern, std::string_view text)
{
    // The text before the first star must match exactly; what follows the star is then tried at
    // every later place by recursion. "*libpng*" on "/usr/lib/libpng.so" tries "libpng*" at each
    // offset and succeeds at 9.
    const auto star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == text;
    if (!starts_with(text, pattern.substr(0, star))) return false;
    const auto rest = pattern.substr(star + 1);
    // The end of TEXT is tried too: a pattern that ends in a star leaves an empty rest, which
    // equals only the empty text there.
    for (std::size_t at = star; at <= text.size(); ++at) {
        if (glob_match(rest, text.substr(at))) return true;
    }
    return false;
}

bool glob_match_any(std::initializer_list<std::string_view> patterns, std::string_view text)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return glob_match(p, text); });
}

// --- the lines a cause is told by -----------------------------------------------

using LineTest = bool (*)(std::string_view);

// GLFW's words when it finds no DISPLAY. They do not tell whether a Wayland display is set;
// classify_run looks that up in the environment and makes two causes of them.
bool x11_missing(std::string_view line) { return contains(line, "DISPLAY environment variable is missing"); }

bool refused(std::string_view line)
{
    return contains(line, "Authorization required") || contains(line, "No protocol specified") ||
           contains(line, "Invalid MIT-MAGIC-COOKIE") || contains(line, "is not authorized");
}

// "XIO:  fatal IO error 11" or "X connection to :1 broken (explicit kill or server shutdown)."
bool lost(std::string_view line)
{
    // Every "XIO:" is tried, as the first need not be the one the error follows. In "XIO:  fatal
    // IO error 11" the two blanks from 4 on are counted and the words are looked for at 6; with no
    // blank there is no match.
    for (auto at = line.find("XIO:"); at != std::string_view::npos; at = line.find("XIO:", at + 1)) {
        const std::size_t blanks = run_of(line, at + 4, [](char c) { return c == ' '; });
        if (blanks > 0 && starts_with(line.substr(at + 4 + blanks), "fatal IO error")) return true;
    }
    // The display's name stands between the two parts, so " broken" is searched for only behind "X
    // connection to ".
    const auto connection = line.find("X connection to ");
    return connection != std::string_view::npos &&
           line.find(" broken", connection + std::string_view("X connection to ").size()) != std::string_view::npos;
}

// The context GLFW asked for was refused: GLX's and WGL's words, and GLFW's
// own when it got an older version than it asked for.
bool context_refused(std::string_view line)
{
    // Narrower than no_context, which picks the cause: these are the lines worth quoting as
    // evidence for a version that is too old.
    return contains(line, "GLXBadFBConfig") || contains(line, "Failed to create context") ||
           contains(line, "Requested OpenGL version") || contains(line, "WGL: Driver does not support OpenGL version") ||
           contains(line, "WGL: Failed to create OpenGL context") ||
           contains(line, "WGL: OpenGL profile requested but WGL_ARB_create_context_profile is unavailable");
}

// Any line that says OpenGL 3.3 was not to be had.
bool no_context(std::string_view line)
{
    // A broader net than context_refused. The second search starts 8 further on, past "version "
    // itself, so that something has to stand between the words: "version 3.3 unavailable" matches
    // and "version unavailable" does not.
    if (context_refused(line) || contains(line, "OpenGL 3.3")) return true;
    const auto version = line.find("version ");
    return version != std::string_view::npos && line.find(" unavailable", version + 8) != std::string_view::npos;
}

bool failed_to_open(std::string_view line) { return contains(line, "Failed to open display"); }

// GLFW's words on Windows, where WGL is the OpenGL of a window.
bool windows_line(std::string_view line) { return contains(line, "WGL: ") || contains(line, "Win32: "); }
// No OpenGL at all for a window: no pixel format (the driver has no OpenGL,
// or only Windows' own 1.1), or no window at all (no interactive desktop).
bool wgl_unusable(std::string_view line)
{
    // classify_run asks for these before no_context, so that a machine with no usable pixel format
    // is told it has no OpenGL rather than one that is too old.
    return contains(line, "WGL: Failed to set pixel format") || contains(line, "WGL: Failed to find a suitable pixel format") ||
           contains(line, "WGL: The driver does not appear to support OpenGL") ||
           contains(line, "WGL: Failed to load opengl32.dll");
}
bool no_desktop(std::string_view line) { return contains(line, "Win32: Failed to create helper window"); }
// One line for two causes, a screen of too few colours and a server without GLX; classify_run
// tells them apart by the root window's depth.
bool glx_missing(std::string_view line) { return contains(line, "GLX extension not found"); }

// The prefix must open the line, so a message that merely mentions a warning does not count. Used
// where no test names a cause and the report quotes the log's own complaints instead.
bool problem_line(std::string_view line)
{
    return starts_with(line, "WARNING: ") || starts_with(line, "ERROR: ") || starts_with(line, "FATAL: ");
}

// TEST is a plain function pointer, so a lambda given here cannot capture anything.
bool any_line(const std::vector<std::string> &lines, LineTest test)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return test(line); });
}

// The first three lines that tell a cause, for the report to quote.
std::vector<std::string> evidence(const std::vector<std::string> &lines, LineTest test)
{
    // The lines keep the log's order. The result is empty when a cause was told by something other
    // than the log, such as glxinfo's answer.
    std::vector<std::string> found;
    for (const std::string &line : lines) {
        if (test(line) && found.size() < 3) found.push_back(line);
    }
    return found;
}

// --- a build's first error ----------------------------------------------------------

// ": error: " or ": fatal error: " at the start of TEXT.
bool error_word_at(std::string_view text)
{
    // ": fatal error: raylib.h" loses two characters, then the six of "fatal ", and is left with
    // "error: raylib.h". A ": warning: " fails at the last test.
    if (!starts_with(text, ": ")) return false;
    text.remove_prefix(2);
    if (starts_with(text, "fatal ")) text.remove_prefix(6);
    return starts_with(text, "error: ");
}

// A compiler's "file:line: error: " or "file:line:column: fatal error: ", not
// indented.
bool compiler_error(std::string_view line)
{
    // Compilers indent the source they quote below an error, and such a quotation may hold the
    // same words.
    if (line.empty() || line[0] == ' ') return false;
    // The search starts at 1, so a file name must come before the colon. Each colon gets its turn,
    // since a path may hold one: in "C:\src\main.cpp:3: error: " the first has no digits behind it
    // and is passed over.
    for (std::size_t at = line.find(':', 1); at != std::string_view::npos; at = line.find(':', at + 1)) {
        const std::size_t digits = run_of(line, at + 1, is_digit);
        if (digits == 0) continue;
        const std::size_t end = at + 1 + digits;
        if (error_word_at(line.substr(end))) return true;
        // The form with a column. In "src/main.cpp:86:18: error: x" the colon at 12 is followed by
        // two digits, the one at 15 by two more, and the error words are tested from 18.
        if (end < line.size() && line[end] == ':') {
            const std::size_t column = run_of(line, end + 1, is_digit);
            if (column > 0 && error_word_at(line.substr(end + 1 + column))) return true;
        }
    }
    return false;
}

// The words of GNU ld, then LLVM's lld, then a library given with -l that is in none of the
// linker's folders.
bool linker_error(std::string_view line)
{
    return contains(line, "undefined reference to") || contains(line, "undefined symbol: ") ||
           contains(line, "cannot find -l");
}

bool cmake_error(std::string_view line) { return starts_with(line, "CMake Error"); }
// The loosest test, and so the last that first_error tries.
bool any_error(std::string_view line) { return contains(line, "error: ") || starts_with(line, "FAILED: "); }
bool disk_full_line(std::string_view line) { return contains(line, "No space left on device"); }

// cmake/TolvaneRaylib.cmake's words, which CMake writes with two blanks after
// the full stop: "raylib 4.0 or newer was not found.  Tried:".
bool raylib_not_found(std::string_view line)
{
    const auto found = line.find("or newer was not found.");
    if (found == std::string_view::npos) return false;
    // 23 is the length of the words just found. The blanks are counted rather than fixed at two,
    // but at least one is needed.
    const auto rest = line.substr(found + 23);
    const std::size_t blanks = run_of(rest, 0, [](char c) { return c == ' '; });
    return blanks > 0 && starts_with(rest.substr(blanks), "Tried:");
}

// The first error in a build's output: a full disk, a compiler's, a
// linker's, CMake's own, or any; empty when there is none to be found.
std::string first_error(const std::vector<std::string> &lines)
{
    // The order of the tests counts before the order of the lines: a compiler's error further down
    // beats a CMake error above it. Ninja prints "FAILED: " before the compiler's own words, and
    // this keeps that line from being chosen while a more telling one exists.
    for (LineTest test : {disk_full_line, compiler_error, linker_error, cmake_error, any_error}) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string &l) { return test(l); });
        if (line == lines.end()) continue;
        std::string error = trim_left(*line);
        if (!error.empty()) return error;
    }
    return {};
}

// --- what the build used -----------------------------------------------------------

// CMakeCache.txt: NAME:TYPE=VALUE a line, the first of a name counting.
std::map<std::string, std::string> read_cache(const fs::path &path)
{
    std::map<std::string, std::string> values;
    for (const std::string &line : file_lines(path)) {
        const auto colon = line.find(':');
        // A line without a colon, or with nothing before it, holds no name.
        if (colon == std::string::npos || colon == 0) continue;
        const std::size_t type = run_of(line, colon + 1, is_upper);
        // The type is capitals only and must run right up to the '=', which leaves out remarks
        // that happen to hold a colon.
        if (colon + 1 + type >= line.size() || line[colon + 1 + type] != '=') continue;
        // emplace leaves an existing entry alone, which is what lets the first of a name count. In
        // "A:BOOL=ON" the colon is at 1 and the type is 4 long, so the value starts at 7.
        values.emplace(line.substr(0, colon), line.substr(colon + 2 + type));
    }
    return values;
}

// The value a CMake file's line set(NAME "value") gives, as versions files
// write them.
std::optional<std::string> set_value(std::string_view line, const std::string &name)
{
    // The match is exact: a line that is indented, spaced otherwise or followed by a remark gives
    // none.
    const std::string start = "set(" + name + " \"";
    // The length test keeps the opening quote from serving as the closing one: set(NAME ") ends in
    // the right two characters, but the value's length would come to less than 0. An empty value,
    // set(NAME ""), is accepted and gives an empty string.
    if (!starts_with(line, start) || line.size() < start.size() + 2 || line.substr(line.size() - 2) != "\")") {
        return std::nullopt;
    }
    return std::string(line.substr(start.size(), line.size() - start.size() - 2));
}

// A setting of cmake/TolvaneVersions.cmake.
std::string version_setting(const fs::path &source_dir, const std::string &name)
{
    // The first line that sets NAME wins. Without the file or the setting the result is empty, and
    // the cause then names no version.
    for (const std::string &line : file_lines(source_dir / "cmake" / "TolvaneVersions.cmake")) {
        if (auto value = set_value(line, name)) return *value;
    }
    return {};
}

// --- the words of a few facts ------------------------------------------------------

std::string signal_words(const std::string &signal)
{
    // Only the two signals a user is likely to send without knowing it get an explanation; any
    // other keeps its bare name.
    if (signal == "SIGINT") return "SIGINT (Ctrl-C)";
    if (signal == "SIGHUP") return "SIGHUP (its terminal closed)";
    return signal;
}

std::string build_step_words(const std::string &step)
{
    // The names are those that ReportInput::build_step holds. One not listed here adds no words to
    // the sentence.
    if (step == "lock") return "while it waited for another run's build";
    if (step == "dependencies") return "while it checked the build's dependencies (scripts/bootstrap)";
    if (step == "configure") return "while it configured the build";
    if (step == "build") return "while it built the program";
    return {};
}

// ":0, :1, ..., :7 and 13 more", for one line.
std::string short_display_list(const std::vector<std::string> &displays)
{
    // At most eight displays are named; with eight or fewer nothing is appended. The cast is there
    // because iterator arithmetic is signed.
    const std::size_t shown = std::min<std::size_t>(displays.size(), 8);
    std::string out = joined(std::vector<std::string>(displays.begin(), displays.begin() + static_cast<long>(shown)), ", ");
    if (displays.size() > shown) out += " and " + std::to_string(displays.size() - shown) + " more";
    return out;
}

// Mesa's boolean environment variables count as set unless empty, 0, false, n or no.
bool env_true(std::string value)
{
    // The letters are lowered by hand, as tolower would depend on the locale. "No" and "FALSE"
    // therefore count as unset, while "off" counts as set, being none of the words below.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; });
    return !value.empty() && value != "0" && value != "false" && value != "n" && value != "no";
}

// The package a header or library the build missed belongs to, with how to
// get it where there is a Debian package; empty when this build does not know.
std::string package_of(const std::string &name)
{
    // NAME comes in several shapes, and each list has a pattern for them: a header as included
    // ("GLFW/glfw3.h"), a library's path, the word after -l, or the name CMake looked for.
    if (glob_match_any({"raylib.h", "*libraylib.*", "raylib"}, name)) return "raylib";
    if (glob_match_any({"GLFW/*", "*libglfw*", "glfw", "glfw3"}, name)) return "GLFW";
    if (glob_match_any({"X11/extensions/XTest.h", "*libXtst*", "Xtst"}, name)) return "libXtst (Debian: libxtst-dev)";
    if (glob_match_any({"X11/extensions/Xdamage.h", "*libXdamage*", "Xdamage"}, name)) {
        return "libXdamage (Debian: libxdamage-dev)";
    }
    if (glob_match_any({"png.h", "*libpng*", "png", "PNG"}, name)) return "libpng (Debian: libpng-dev)";
    if (glob_match_any({"X11/*", "*libX11*", "X11"}, name)) return "libX11 (Debian: libx11-dev)";
    // The dot in "*libGL.*" keeps out libraries whose names merely begin with libGL.
    if (glob_match_any({"GL/*", "*libGL.*", "GL", "OpenGL"}, name)) return "OpenGL (Debian: libgl-dev)";
    return {};
}

// ": it belongs to raylib", or nothing.
std::string belongs_words(const std::string &package) { return package.empty() ? "" : ": it belongs to " + package; }

// --- the report -----------------------------------------------------------------------

const char *const virtual_remedy = "or run on a private virtual display: scripts/run --virtual-display";
// Mesa's software OpenGL, as the hosted Windows jobs use it.
const char *const windows_mesa_remedy =
    "or use Mesa's software OpenGL: put its opengl32.dll beside tolvane.exe "
    "(cmake -DDEST=build/<preset> -P tests/windows-exe/fetch-mesa.cmake fetches it)";
// What build/linux takes once the program is built (the driver builds in a
// folder of its own): 2012 KiB, measured on 2026-12-25 (Debian 12, GCC 12).
constexpr int build_space_mib = 3;

// Serves one input and one call of write(): the members start empty, are filled step by step and
// are not reset. The input and the probe are held by reference, so both must outlive the object.
class Report {
public:
    Report(const ReportInput &input, Probe &probe) : in_(input), probe_(probe) {}
    int write(std::ostream &out);

private:
    // The program's environment: the driver's own with the input's changes.
    std::string env(const std::string &name) const
    {
        // A change wins even when it removes the variable: nullopt gives an empty string here and
        // does not fall back to the driver's own value. Unset and empty thus look the same to
        // callers.
        if (const auto change = in_.env.find(name); change != in_.env.end()) return change->second.value_or("");
        return probe_.environment_variable(name).value_or("");
    }
    std::string cache_value(const std::string &name) const
    {
        // A name the cache does not hold gives the same as an empty value. find is used because
        // the index operator would add the name.
        const auto found = cache_.find(name);
        return found == cache_.end() ? "" : found->second;
    }
    std::string relative(const std::string &path) const
    {
        // The slash belongs to the comparison: with the root "/clone", "/clone/src/main.cpp"
        // becomes "src/main.cpp", while "/clone2/src/main.cpp" stays whole.
        return starts_with(path, root_ + "/") ? path.substr(root_.size() + 1) : path;
    }
    // An input that names a build step is about a build that did not finish. This decides which
    // log is read, which classifier runs and how the report is laid out.
    bool not_built() const { return !in_.build_step.empty(); }
    std::string status_text() const { return status_ ? std::to_string(*status_) : "unknown"; }
    // glxinfo -B on the display, run once and only when a cause needs it.
    const std::optional<std::string> &glx_info()
    {
        // The flag is kept apart from the answer because none is an answer too: a glxinfo that
        // cannot be run is not tried again.
        if (!glx_probed_) glx_info_ = probe_.glx_info(display_, in_.env);
        glx_probed_ = true;
        return glx_info_;
    }
    // False also when glxinfo could not be run, so a false answer proves nothing about the
    // display.
    bool glx_says(std::string_view words) { return contains(glx_info().value_or(""), words); }
    bool software_renderer(const std::string &renderer) const
    {
        // Keeps the report from advising software OpenGL to someone who already has it, be it seen
        // from the renderer's name or asked for in the environment.
        return contains(renderer, "llvmpipe") || contains(renderer, "softpipe") || contains(renderer, "swrast") ||
               contains(renderer, "Software Rasterizer") || env_true(env("LIBGL_ALWAYS_SOFTWARE"));
    }

    void gather_facts();
    void find_glfw();
    void classify_build();
    void classify_run();
    void wayland_only();
    std::string use_x_server(const std::string &what) const;
    std::string package_remedy(const std::string &package, std::string file) const;
    std::string library_of_symbol(const std::string &symbol) const;
    void link_error(const std::vector<std::string> &lines);
    void warn_of_screen_size();
    void print(std::ostream &out) const;
    std::string json_text(bool &escaped_bytes) const;

    const ReportInput &in_;
    Probe &probe_;
    std::map<std::string, std::string> cache_;
    // log_ is the build's log when there was no program to run, otherwise the program's.
    fs::path source_dir_, log_;
    std::string root_;  // the source folder's path, without a trailing slash
    // May also be the name of a Wayland display, which has no colon, or empty when none is set.
    std::string display_;
    // None when the program was not started. After a death by signal it is 128 plus the signal's
    // number, as a shell reports it.
    std::optional<long> status_;
    std::string signal_;
    bool glx_probed_ = false;
    std::optional<std::string> glx_info_;

    // In these and the GLFW members empty means not learned: print then writes "unknown" or leaves
    // the part out.
    std::string compiler_, compiler_version_, cmake_version_, raylib_version_, raylib_source_, raylib_header_;
    std::string glfw_version_, glfw_source_;
    OpenGlFacts gl_;

    // The verdict is pessimistic until classify_run finds every condition met or write() sets "not
    // built". cause_id_ is the short key for programs and cause_ the sentence for people; both
    // stay empty after a confirmed run.
    std::string verdict_ = "not confirmed", cause_id_, cause_;
    std::vector<std::string> remedies_, evidence_, warnings_;
    // The failed step may be named more finely than the input does: classify_build makes "compile"
    // or "link" of a failure it recognises.
    std::string build_failed_at_, build_error_;
};

void Report::gather_facts()
{
    // Comes first, because the source folder, the compiler and the raylib and GLFW facts below are
    // all looked up in the cache.
    cache_ = read_cache(in_.build_dir / "CMakeCache.txt");
    source_dir_ = in_.source_dir;
    // The caller's folder counts first, then the one CMake recorded, then the current one, so that
    // a build without a cache still gets paths to shorten.
    if (source_dir_.empty()) source_dir_ = path_of_utf8(cache_value("CMAKE_HOME_DIRECTORY"));
    std::error_code ec;
    if (source_dir_.empty()) source_dir_ = fs::current_path(ec);
    root_ = utf8_of(source_dir_);
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    log_ = not_built() ? in_.build_log : in_.log;
    // The caller's display goes before the environment, and DISPLAY before WAYLAND_DISPLAY, since
    // the program draws through X11 where both are set.
    display_ = !in_.display.empty() ? in_.display : !env("DISPLAY").empty() ? env("DISPLAY") : env("WAYLAND_DISPLAY");
    if (in_.exit) {
        // For a program killed by a signal, code holds the signal's number: 11 (SIGSEGV on Linux)
        // becomes 139.
        status_ = in_.exit->signalled ? 128 + in_.exit->code : in_.exit->code;
        if (in_.exit->signalled) signal_ = signal_name(in_.exit->code);
    }

    // Without this test a missing cache would give the version "..", which print would not take
    // for unknown.
    if (!cache_value("CMAKE_CACHE_MAJOR_VERSION").empty()) {
        cmake_version_ = cache_value("CMAKE_CACHE_MAJOR_VERSION") + "." + cache_value("CMAKE_CACHE_MINOR_VERSION") + "." +
                         cache_value("CMAKE_CACHE_PATCH_VERSION");
    }
    compiler_ = cache_value("CMAKE_CXX_COMPILER");
    if (!compiler_.empty()) compiler_version_ = probe_.first_line_of({compiler_, "--version"}).value_or("");
    if (!compiler_.empty() && compiler_version_.empty()) {
        // A compiler the driver cannot run (under Wine; cl has no --version):
        // what CMake's compiler check found.
        std::string id, version;
        // CMake keeps the result of its compiler check in a folder named after its own version, so
        // cmake_version_ must be known by now.
        for (const std::string &line : file_lines(in_.build_dir / "CMakeFiles" / cmake_version_ / "CMakeCXXCompiler.cmake")) {
            if (auto value = set_value(line, "CMAKE_CXX_COMPILER_ID")) id = *value;
            if (auto value = set_value(line, "CMAKE_CXX_COMPILER_VERSION")) version = *value;
        }
        if (!id.empty()) compiler_version_ = id + " " + version + ", as CMake's compiler check found it";
    }
    raylib_version_ = cache_value("TOLVANE_RAYLIB_VERSION");
    raylib_source_ = cache_value("TOLVANE_RAYLIB_SOURCE");
    if (!cache_value("raylib_DIR").empty()) {
        // Three folders up from <prefix>/lib/cmake/raylib is the prefix. In another layout the
        // header is not found there, raylib_header_ stays empty and library_of_symbol cannot
        // recognise raylib's functions.
        const fs::path header = path_of_utf8(cache_value("raylib_DIR")) / "../../../include/raylib.h";
        if (fs::is_regular_file(header, ec)) raylib_header_ = utf8_of(header);
    }

    find_glfw();
    // Only a program that ran can have logged its OpenGL; after a failed build the facts stay
    // empty.
    if (!not_built()) gl_ = opengl_of(read_file(log_).value_or(""));
}

// A separate GLFW package the build linked, a shared library the program
// loads, or the copy inside a raylib built with the project.
void Report::find_glfw()
{
    // The three places are tried in the order of the comment above, and the first that applies
    // ends the search. If none does, version and source stay empty.
    std::error_code ec;
    const std::string dir = cache_value("glfw3_DIR");
    const fs::path version_file = path_of_utf8(dir) / "glfw3ConfigVersion.cmake";
    // The test for an empty folder matters: without it the bare file name would be looked up in
    // the current folder.
    if (!dir.empty() && fs::is_regular_file(version_file, ec)) {
        for (const std::string &line : file_lines(version_file)) {
            if (auto value = set_value(line, "PACKAGE_VERSION")) glfw_version_ = *value;
        }
        glfw_source_ = "CMake package in " + dir;
        // scripts/bootstrap's record of the Debian sources it built the prefix from.
        for (const std::string &line : file_lines((path_of_utf8(dir) / "../../../.stamp").lexically_normal())) {
            if (starts_with(line, "glfw3 ")) {
                glfw_source_ += ", built by scripts/bootstrap from Debian's source package " + line;
                break;
            }
        }
        return;
    }
    if (const auto shared = probe_.loaded_library(in_.build_dir / "tolvane", "libglfw")) {
        // A loader's name such as libglfw.so.3 is often a link; following it leads to the file
        // with the fuller version in its name. From "libglfw.so.3.4" what follows ".so." is "3.4".
        const fs::path real = fs::weakly_canonical(*shared, ec);
        // If the links cannot be followed, the path is named as the dynamic linker gave it.
        const std::string name = utf8_of(ec ? *shared : real);
        if (const auto so = name.rfind(".so."); so != std::string::npos) glfw_version_ = name.substr(so + 4);
        glfw_source_ = "shared library " + name;
        return;
    }
    // Where CMake's FetchContent unpacks raylib inside the build folder. No header there means no
    // bundled copy.
    const fs::path bundled = in_.build_dir / "_deps/raylib-src/src/external/glfw/include/GLFW/glfw3.h";
    if (!fs::is_regular_file(bundled, ec)) return;
    std::vector<std::string> parts;
    for (const std::string &line : file_lines(bundled)) {
        // The parts are collected in the order of the header's lines, not of this list; GLFW
        // defines major, minor and revision in that order, so 3, 4 and 0 are joined to "3.4.0".
        for (const char *part : {"MAJOR", "MINOR", "REVISION"}) {
            const std::string define = std::string("#define GLFW_VERSION_") + part;
            const auto at = line.find(define);
            if (at == std::string::npos) continue;
            // "#define GLFW_VERSION_MAJOR          3": the number after the name.
            const std::string rest = trim_left(std::string_view(line).substr(at + define.size()));
            // Whatever follows the number after a blank is cut off; with no blank, find_first_of
            // gives npos and the whole rest is taken.
            parts.push_back(rest.substr(0, rest.find_first_of(" \t")));
        }
    }
    glfw_version_ = joined(parts, ".");
    glfw_source_ = "the copy inside raylib's release archive";
}

std::string Report::package_remedy(const std::string &package, std::string file) const
{
    // These two are what scripts/bootstrap can build, so their remedy depends on whether the copy
    // in use is its own or one installed by other means.
    if (package == "raylib" || package == "GLFW") {
        // Where the build found it, when not told.
        if (file.empty()) file = cache_value(package == "raylib" ? "raylib_DIR" : "glfw3_DIR");
        const std::string deps = root_ + "/.deps/";
        if (starts_with(file, deps)) {
            // The install is the first folder below .deps: "/clone/.deps/linux/lib/libglfw3.a"
            // leaves "linux/lib/libglfw3.a", which gives ".deps/linux".
            const std::string rest = file.substr(deps.size());
            const std::string prefix = ".deps/" + rest.substr(0, rest.find('/'));
            return "remove the damaged install " + prefix + " (rm -rf " + prefix +
                   "), then run scripts/run again: scripts/bootstrap builds " + package + " there afresh";
        }
        return "reinstall " + package + (file.empty() ? "" : " (it was looked for as " + file + ")") +
               ", or remove it so that scripts/bootstrap builds its own into .deps/linux, then run scripts/run again";
    }
    // Takes the package's name out of package_of's words: in "libpng (Debian: libpng-dev)" it
    // starts 9 characters after the bracket and ends before the closing one.
    if (const auto debian = package.find("(Debian: "); debian != std::string::npos) {
        std::string name = package.substr(debian + 9);
        if (!name.empty() && name.back() == ')') name.pop_back();
        return "install it (sudo apt-get install " + name + "), then run scripts/run again";
    }
    // Reached for an empty package too, when package_of did not know the name.
    return "install what provides it, then run scripts/run again";
}

std::string Report::library_of_symbol(const std::string &symbol) const
{
    // Told by prefix, the narrower ones first: "XTest" and "XDamage" must precede the rule for
    // libX11, which takes an X followed by any capital, and "glfw" is settled before "gl" is
    // looked at.
    if (starts_with(symbol, "glfw")) return "GLFW";
    if (starts_with(symbol, "XTest")) return "libXtst";
    if (starts_with(symbol, "XDamage")) return "libXdamage";
    if (symbol.size() > 1 && symbol[0] == 'X' && is_upper(symbol[1])) return "libX11";
    // The capital after "gl" is what tells glClear from a name that merely begins with these
    // letters, such as glob.
    if (starts_with(symbol, "glX") || (symbol.size() > 2 && starts_with(symbol, "gl") && is_upper(symbol[2]))) {
        return "OpenGL (libGL)";
    }
    if (starts_with(symbol, "png_")) return "libpng";
    if (starts_with(symbol, "pthread_")) return "the thread library";
    if (symbol == "dlopen" || symbol == "dlsym" || symbol == "dlclose" || symbol == "dlerror") return "libdl";
    // A function raylib.h declares: "RLAPI void InitWindow(...".
    for (const std::string &line : file_lines(path_of_utf8(raylib_header_))) {
        if (!starts_with(line, "RLAPI ")) continue;
        for (auto at = line.find(symbol + "(", 6); at != std::string::npos; at = line.find(symbol + "(", at + 1)) {
            // With a blank or '*' before the name and '(' behind it, only a whole name matches:
            // "Text" is not found inside "RLAPI void DrawText(". Position 6 is where the return
            // type begins, so a name right there is no function.
            if (at > 6 && (line[at - 1] == ' ' || line[at - 1] == '*')) return "raylib";
        }
    }
    return {};
}

// The last occurrence of START in LINE followed by characters up to one of
// ENDS, which must then be followed by AFTER: those characters.
std::optional<std::string> last_between(std::string_view line, std::string_view start, std::string_view ends,
                                        std::string_view after = {})
{
    // Goes backwards from the end of the line. The case of 0 has to be caught: 0 - 1 wraps round
    // to npos, and rfind would start again from the end for ever.
    for (auto at = line.rfind(start); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : line.rfind(start, at - 1)) {
        const auto from = at + start.size();
        // With none of ENDS in the line, the text runs to the line's end. AFTER is compared from
        // the ending character on, so it has to include that character.
        const auto end = std::min(line.find_first_of(ends, from), line.size());
        if (after.empty() || line.substr(end).substr(0, after.size()) == after) return std::string(line.substr(from, end - from));
    }
    return std::nullopt;
}

void Report::link_error(const std::vector<std::string> &lines)
{
    // sorted and once each, as the linker may name one many times
    std::set<std::string> symbols;
    for (const std::string &line : lines) {
        // GNU ld writes `InitWindow' and, for a C++ function, its parameters too; ending at a
        // quote or a bracket keeps just the name. The other branch reads lld's form, which has no
        // quotes.
        if (auto symbol = last_between(line, "undefined reference to `", "'(")) {
            symbols.insert(*symbol);
        } else if (auto name = last_between(line, "undefined symbol: ", " (")) {
            symbols.insert(*name);
        }
    }
    std::string libraries;
    std::vector<std::string> shown;
    for (const std::string &symbol : symbols) {
        const std::string library = library_of_symbol(symbol);
        // Each library is named once: it is added only if the text built so far does not hold it
        // yet.
        if (!library.empty() && !contains(libraries, library)) libraries += (libraries.empty() ? "" : ", ") + library;
        if (shown.size() < 5) shown.push_back(symbol);
    }
    build_failed_at_ = "link";
    cause_id_ = "link-error";
    // The number is that of different symbols, not of the linker's lines. At most five are named,
    // so seven show as five names and "...".
    cause_ = "the program does not link: " + std::to_string(symbols.size()) + " symbols are unresolved (" + joined(shown, ", ") +
             (symbols.size() > 5 ? ", ..." : "") + ")" + (libraries.empty() ? "" : ", from " + libraries);
    // One unresolved GLFW symbol decides the remedy, whatever other libraries are missing besides,
    // and the general advice is not given.
    if (contains(libraries, "GLFW")) {
        remedies_ = {"the raylib found is a static library that needs GLFW beside it, and no GLFW was found: install GLFW "
                     "where raylib is (scripts/bootstrap builds both into .deps/linux), then run scripts/run again"};
    } else {
        remedies_ = {"link the library that defines them" + (libraries.empty() ? "" : " (" + libraries + ")") +
                     ": install it, or a raylib built with it, then run scripts/run again"};
    }
}

// Free space in MiB on the filesystem that holds FOLDER, or its nearest
// existing parent.
std::optional<std::uintmax_t> free_mib(const fs::path &folder)
{
    std::error_code ec;
    // The folder may not have been made when the build failed, so the search climbs until
    // something exists; it ends at the root, which has no relative part left.
    fs::path at = fs::absolute(folder, ec);
    while (!fs::is_directory(at, ec) && at.has_relative_path()) at = at.parent_path();
    const fs::space_info space = fs::space(at, ec);
    if (ec) return std::nullopt;
    // Whole MiB, rounded down: anything below one gives 0, which classify_build takes for a full
    // disk.
    return space.available / (1024 * 1024);
}

void Report::classify_build()
{
    // The causes are told by the tools' English words: from the same step
    // run again in the C locale where there is one (scripts/run makes it);
    // the error shown is the one the user saw.
    std::error_code ec;
    const fs::path classify_path =
        !in_.classify_log.empty() && fs::is_regular_file(in_.classify_log, ec) ? in_.classify_log : in_.build_log;
    const auto lines = file_lines(classify_path);
    // The tests below read this line, from the C locale where there is such a log, while
    // build_error_ keeps the user's own wording for display.
    const std::string first = first_error(lines);
    build_error_ = first_error(file_lines(in_.build_log));
    const std::string step = in_.build_step;
    const std::string build_dir = relative(utf8_of(in_.build_dir));
    const auto free = free_mib(in_.build_dir);

    // Asked first, since errors in the log of an interrupted build may come from the interruption
    // itself. For the same reason no error is shown.
    if (!in_.interrupted.empty()) {
        build_failed_at_ = step;
        cause_id_ = "interrupted";
        cause_ = "the run was interrupted by " + signal_words(in_.interrupted) + " " + build_step_words(step) +
                 "; scripts/run stopped what it had started";
        remedies_ = {"run again: the build goes on where it stopped"};
        build_error_.clear();
        return;
    }
    // Told by the log's words or by less than 1 MiB being free, whichever holds. It goes before
    // the other causes because a full disk can make any tool fail in its own way. When the free
    // space cannot be learned, only the words count.
    if (any_line(lines, disk_full_line) || (free && *free < 1)) {
        build_failed_at_ = step;
        cause_id_ = "disk-full";
        cause_ = "the disk that holds " + build_dir + " is full (No space left on device): " +
                 (free ? std::to_string(*free) : "unknown") + " MiB are free there, and the step needs about " +
                 std::to_string(build_space_mib) + " MiB";
        remedies_ = {"free at least " + std::to_string(build_space_mib) + " MiB on that disk (df -h " + build_dir +
                     " shows what is free), then run scripts/run again"};
        return;
    }
    // This step's errors are in a file of their own; the patterns for compilers and linkers below
    // are not tried on them.
    if (step == "dependencies") {
        // scripts/bootstrap's last "bootstrap: error: ..." line.
        std::string said;
        build_error_.clear();
        for (const std::string &line : file_lines(in_.bootstrap_errors)) {
            // Any lower-case name may lead the line. In "bootstrap: error: no network" it is 9
            // letters long and ": error: " another 9, so the message starts at 18. Later lines
            // overwrite earlier ones.
            const std::size_t name = run_of(line, 0, [](char c) { return c >= 'a' && c <= 'z'; });
            if (name > 0 && starts_with(std::string_view(line).substr(name), ": error: ")) {
                build_error_ = line;
                said = line.substr(name + 9);
            }
        }
        build_failed_at_ = "dependencies";
        cause_id_ = "dependencies";
        cause_ = "scripts/bootstrap could not put the build's dependencies in place: " +
                 (said.empty() ? std::string("it ended without saying why") : said);
        remedies_ = {"do what scripts/bootstrap says above, then run scripts/run again"};
        return;
    }

    // "src/main.cpp:3:10: fatal error: raylib.h: No such file or directory"
    for (auto at = first.find("fatal error: "); at != std::string::npos; at = first.find("fatal error: ", at + 1)) {
        // The header's name runs from behind these 13 characters to the next colon. Fatal errors
        // other than a file not found are passed over and may still match the compile error below.
        const std::size_t from = at + 13;
        const auto colon = first.find(':', from);
        if (colon == std::string::npos || colon == from) continue;
        if (!starts_with(std::string_view(first).substr(colon), ": No such file or directory")) continue;
        const std::string header = first.substr(from, colon - from);
        const std::string package = package_of(header);
        build_failed_at_ = "compile";
        cause_id_ = "missing-header";
        cause_ = "the header " + header + ", which " + relative(first.substr(0, first.find(':'))) +
                 " includes, was not found" + belongs_words(package);
        // No file is passed on, so package_remedy looks in the cache for where the build found the
        // package.
        remedies_ = {package_remedy(package, "")};
        return;
    }
    // "src/main.cpp:86:18: error: expected ';' before '}' token"
    if (const auto colon = first.find(':'); colon != std::string::npos && colon > 0) {
        // The line's number, then perhaps a column. In "src/main.cpp:86:18: error: x" AT goes from
        // 15 to 16 and, past the column and its colon, to 19, where " error: " is expected; the
        // message starts 8 further on. Without a column AT stays right behind the line's colon and
        // the same test holds.
        const std::size_t line_digits = run_of(first, colon + 1, is_digit);
        std::size_t at = colon + 1 + line_digits;
        if (line_digits > 0 && at < first.size() && first[at] == ':') {
            ++at;
            const std::size_t column = run_of(first, at, is_digit);
            if (column > 0 && at + column < first.size() && first[at + column] == ':') at += column + 1;
            if (starts_with(std::string_view(first).substr(at), " error: ")) {
                const std::string file = relative(first.substr(0, colon));
                const std::string line_number = first.substr(colon + 1, line_digits);
                build_failed_at_ = "compile";
                cause_id_ = "compile-error";
                cause_ = file + " does not compile: line " + line_number + ": " + first.substr(at + 8);
                remedies_ = {"fix line " + line_number + " of " + file + " (the first error above), then run scripts/run again"};
                return;
            }
        }
    }
    // "/usr/bin/ld: cannot find -lglfw: No such file or directory"
    for (auto at = first.find("cannot find -l"); at != std::string::npos; at = first.find("cannot find -l", at + 1)) {
        // The name ends at a blank or a colon, so "-lglfw: No such file" gives "glfw".
        const std::size_t length = run_of(first, at + 14, [](char c) { return c != ' ' && c != ':'; });
        if (length == 0) continue;
        const std::string library = first.substr(at + 14, length);
        const std::string package = package_of(library);
        build_failed_at_ = "link";
        cause_id_ = "missing-library";
        cause_ = "the linker cannot find the library " + library + " (-l" + library + ")" + belongs_words(package);
        remedies_ = {package_remedy(package, "")};
        return;
    }
    // CMake's words, the file two lines on:
    //   The imported target "glfw" references the file
    //
    //      "/clone/.deps/linux/lib/libglfw3.a"
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto quote = lines[i].find("The imported target \"");
        // 21 is the length of the words before the target's name; the closing quote and what
        // follows must be on the same line.
        if (quote == std::string::npos || lines[i].find("\" references the file", quote + 21) == std::string::npos) continue;
        std::string line;
        // Three lines are joined into one with each run of blanks made a single one, so that the
        // path directly follows "references the file" and can be cut out below. The bound allows
        // for a log that ends early.
        for (std::size_t j = i; j < std::min(i + 3, lines.size()); ++j) {
            for (char c : lines[j] + "\n") {
                const char blank = c == '\n' ? ' ' : c;
                if (blank != ' ' || line.empty() || line.back() != ' ') line += blank;
            }
        }
        if (starts_with(line, " ")) line.erase(0, 1);
        if (!line.empty() && line.back() == ' ') line.pop_back();
        const std::string target = last_between(line, "The imported target \"", "\"", "\" references the file").value_or("");
        const std::string file = last_between(line, " references the file \"", "\"", "\"").value_or("");
        const std::string package = package_of(file);
        build_failed_at_ = "configure";
        cause_id_ = "missing-library";
        cause_ = "the library " + relative(file) + " is missing, which CMake's target " + target +
                 (package.empty() ? "" : " of " + package) + " names";
        // Here the missing file itself is known, and it decides whether the damaged install is one
        // under .deps, not the cache.
        remedies_ = {package_remedy(package, file)};
        // The joined line replaces the error found earlier, which would be only the first line of
        // CMake's message.
        build_error_ = line;
        return;
    }
    // All lines are searched, not just the first error, since link_error needs every symbol. It
    // comes after the test for a missing library, which names one cause where this can only infer
    // it from symbols.
    if (any_line(lines, [](std::string_view l) { return contains(l, "undefined reference to") || contains(l, "undefined symbol: "); })) {
        link_error(lines);
        return;
    }
    for (const std::string &line : lines) {
        std::optional<std::string> wanted;
        for (auto at = line.find("Could NOT find "); at != std::string::npos; at = line.find("Could NOT find ", at + 1)) {
            // The name is the run of letters, digits and underscores behind the words: "Could NOT
            // find PNG (missing: ...)" gives "PNG". The last one on a line counts, and the first
            // line that has one ends the search.
            const std::size_t length = run_of(line, at + 15, is_word);
            if (length > 0) wanted = line.substr(at + 15, length);
        }
        if (!wanted) continue;
        const std::string package = package_of(*wanted);
        build_failed_at_ = "configure";
        cause_id_ = "missing-library";
        cause_ = "CMake could not find " + *wanted + ", which the build needs" + belongs_words(package);
        remedies_ = {package_remedy(package, "")};
        build_error_ = line;
        return;
    }
    if (any_line(lines, raylib_not_found)) {
        const std::string oldest = version_setting(source_dir_, "TOLVANE_RAYLIB_MIN_VERSION");
        build_failed_at_ = "configure";
        cause_id_ = "raylib-not-found";
        cause_ = "no raylib " + (oldest.empty() ? "" : oldest + " or newer ") +
                 "was found, and none could be fetched (the log says what was tried)";
        remedies_ = {"run scripts/bootstrap, which builds raylib into .deps/linux, or install raylib yourself, then run scripts/run again"};
        // The search cannot come to the end: raylib_not_found has just matched a line that holds
        // these words.
        build_error_ = *std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return contains(l, "or newer was not found"); });
        return;
    }
    // The driver was asked to confirm a program that no build made.
    const auto missing = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return std::string_view(line).ends_with(" is not there: the program was not built");
    });
    if (missing != lines.end()) {
        build_failed_at_ = step;
        cause_id_ = "program-missing";
        // Drops the line's first word. The blank is sure to be found, as the ending tested above
        // begins with one.
        cause_ = missing->substr(missing->find(' ') + 1);
        remedies_ = {"build it first (cmake --build --preset <the preset it was configured with>), then confirm it again"};
        build_error_.clear();
        return;
    }
    // No test matched: the step is named as the input has it, with the first error if there was
    // one.
    build_failed_at_ = step;
    cause_id_ = "build-failed";
    cause_ = "the " + step + " step failed" + (first.empty() ? "" : ": " + first);
    remedies_ = {"read the build's whole output: " + utf8_of(in_.build_log)};
}

// How to reach one of the X servers running here: the session's own, if known.
std::string Report::use_x_server(const std::string &what) const
{
    if (!in_.session_display.empty()) {
        return what + ": DISPLAY=" + in_.session_display + " scripts/run (" + in_.session_display + " is your own display)";
    }
    // Callers come here with at least one running display, so the list in brackets is not empty.
    return what + ", one of the X servers running here (" + short_display_list(in_.running_displays) + "): DISPLAY=:N scripts/run";
}

void Report::wayland_only()
{
    const std::string wayland = env("WAYLAND_DISPLAY");
    cause_id_ = "wayland-only";
    cause_ = "only a Wayland display is set (WAYLAND_DISPLAY=" + wayland +
             ", no DISPLAY), and this build draws through X11 alone: its GLFW is built without Wayland";
    // Where the session's compositor would listen, as libwayland finds it.
    fs::path socket = path_of_utf8(wayland);
    // A bare name is taken relative to the runtime folder: "wayland-0" with /run/user/1000 gives
    // /run/user/1000/wayland-0. An absolute path is used as it stands. An empty socket below
    // therefore means that XDG_RUNTIME_DIR is not set.
    if (!socket.is_absolute()) socket = env("XDG_RUNTIME_DIR").empty() ? fs::path() : path_of_utf8(env("XDG_RUNTIME_DIR")) / socket;
    if (socket.empty()) {
        cause_ += "; nor can that display be reached: XDG_RUNTIME_DIR, the folder of its socket, is not set";
    } else if (const SocketState state = probe_.socket_state(socket); state == SocketState::silent) {
        // A socket that answers, or whose state is not known, adds nothing to the cause.
        cause_ += "; nor does that display answer: its socket " + utf8_of(socket) + " is there but nothing answers on it";
    } else if (state == SocketState::missing) {
        cause_ += "; nor does that display run: there is no such socket " + utf8_of(socket);
    }

    // Only a server that is Xwayland is the session's; any other X server
    // is one to put the window on, not the session's.
    std::vector<std::string> xwaylands;
    for (const std::string &display : in_.running_displays) {
        // Comparing with true leaves out both false and none, so a server whose process cannot be
        // examined is not called Xwayland.
        if (probe_.is_xwayland(display) == true) xwaylands.push_back(display);
    }
    const std::string &own = in_.session_display;
    // The session's own display comes first, but only if it is among the Xwayland servers found.
    // After it come a single Xwayland, a choice of several, any X server at all, and last a
    // session that has to be started anew.
    if (std::find(xwaylands.begin(), xwaylands.end(), own) != xwaylands.end()) {
        remedies_ = {"put the window on the session's Xwayland: DISPLAY=" + own + " scripts/run (" + own + " is your own display)"};
    } else if (xwaylands.size() == 1) {
        remedies_ = {"put the window on the session's Xwayland: DISPLAY=" + xwaylands[0] + " scripts/run"};
    } else if (!xwaylands.empty()) {
        remedies_ = {"put the window on the session's Xwayland, one of the Xwayland servers running here (" +
                     short_display_list(xwaylands) + "): DISPLAY=:N scripts/run"};
    } else if (!in_.running_displays.empty()) {
        remedies_ = {use_x_server("to put the window on a display")};
    } else {
        remedies_ = {"start the session with Xwayland (weston: --xwayland; GNOME and KDE start it themselves), which sets "
                     "DISPLAY, then run again there"};
    }
    remedies_.push_back(virtual_remedy);
}

void Report::classify_run()
{
    const auto lines = file_lines(log_);
    // A Windows program says so in GLFW's words, or ends with an NTSTATUS
    // code (a crash, a DLL not found) rather than a status main returned.
    const bool windows_status = in_.exit && !in_.exit->signalled && (in_.exit->code < 0 || in_.exit->code > 255);
    // A Windows program, where the desktop, the exit status or the log says so.
    const bool windows = probe_.windows_desktop() || windows_status || any_line(lines, windows_line);
    // The log in one piece, for opened_window, which looks at the whole text.
    std::string log_text;
    for (const std::string &line : lines) log_text += line + "\n";
    // True when the signal that ended the program is the one the runner sent. An empty value is
    // excluded because signal_ is empty too after an ordinary end, and the two would be equal.
    const bool stopped_by_run = !in_.stopped.empty() && signal_ == in_.stopped;
    const bool picture_taken = non_empty_file(in_.picture);
    // The watcher's last line, which tells why it gave up.
    const auto said_lines = lines_of(in_.screen_error.value_or(""));
    const std::string last_said = said_lines.empty() ? "" : said_lines.back();
    // The first case that holds gives the cause. What was done to the run from outside comes
    // first, then what the screen's watcher saw, then the log's words from the narrow to the
    // general, and at the end the bare exit status.
    if (!in_.interrupted.empty()) {
        cause_id_ = "interrupted";
        cause_ = "the run was interrupted by " + signal_words(in_.interrupted) + " before tolvane ended";
        if (stopped_by_run) cause_ += ": " + in_.runner + " stopped it with " + in_.stopped;
        remedies_ = {"run again, and close the window with ESC or its close control"};
    } else if (in_.display_silent) {
        cause_id_ = "display-silent";
        cause_ = "the X server on " + display_ +
                 " accepts connections but never answers: tolvane was not started, as it would wait for that server for ever";
        remedies_ = {"check the X server on " + display_ +
                         " (a stopped or hung server takes connections and never answers): restart it, then run again",
                     virtual_remedy};
        if (!last_said.empty()) evidence_ = {last_said};
    } else if (status_ == 0 && !in_.screen_error && (!in_.virtual_display || picture_taken)) {
        // Takes an exit status of 0, a watcher that reported nothing wrong and, on a virtual
        // display, a picture that is not empty; on the user's own display no picture is asked for.
        // Cause and remedies stay empty.
        verdict_ = "confirmed";
    } else if (in_.screen_error) {
        std::string said = last_said;
        // The watcher's name is cut from the sentence of the cause, while the evidence below
        // quotes the line whole.
        for (const char *watcher : {"tolvane-xdrive: ", "tolvane-drive: "}) {
            if (starts_with(said, watcher)) said.erase(0, std::string_view(watcher).size());
        }
        cause_id_ = "screen-not-shown";
        cause_ = "the confirmation screen was not seen: " + (said.empty() ? std::string("the driver ended without saying why") : said);
        if (stopped_by_run) cause_ += "; " + in_.runner + " then stopped tolvane with " + in_.stopped;
        // If the runner stopped nothing, the program ended on its own, and when it did so says
        // more than the watcher's complaint.
        if (in_.stopped.empty()) {
            remedies_ = {"tolvane ended by itself with status " + status_text() +
                         " before its screen was seen, though it runs until its window is closed: the end of the log "
                         "shows how far it got"};
        } else if (contains(said, "No space left on device")) {
            remedies_ = {"free some space on the disk that holds " + utf8_of(in_.json.parent_path()) + ", then run again"};
        } else {
            remedies_ = {"look for WARNING and ERROR lines in the log (a shader or the font failing to load)"};
            // Software OpenGL is proposed only where the log does not show it in use already, in
            // the form that suits the platform.
            if (windows && !software_renderer(gl_.renderer.value_or(""))) {
                remedies_.push_back(windows_mesa_remedy);
            } else if (!software_renderer(gl_.renderer.value_or(""))) {
                remedies_.push_back("try Mesa's software renderer: LIBGL_ALWAYS_SOFTWARE=1 scripts/run");
            }
        }
        if (!last_said.empty()) evidence_ = {last_said};
    } else if (windows && any_line(lines, no_desktop)) {
        // The Windows cases stand before those about X displays, and among them a session without
        // a desktop before one without OpenGL.
        cause_id_ = "no-desktop";
        cause_ = "no window could be created: this session has no interactive desktop (a service, a scheduled task "
                 "run whether the user is logged on or not, or a session without a desktop)";
        remedies_ = {"run it from a desktop session of the user who is logged on"};
        evidence_ = evidence(lines, no_desktop);
    } else if (windows && any_line(lines, wgl_unusable)) {
        cause_id_ = "no-opengl";
        cause_ = "Windows offers no usable OpenGL here: WGL found no OpenGL pixel format for the window, as where "
                 "the graphics driver brings no OpenGL (Windows' own display driver, most virtual machines and "
                 "remote desktop sessions)";
        remedies_ = {"install the GPU vendor's graphics driver (NVIDIA, AMD, Intel), which brings OpenGL",
                     "in a virtual machine, turn on its 3D acceleration; over Remote Desktop, run it on the machine's own desktop",
                     windows_mesa_remedy};
        evidence_ = evidence(lines, wgl_unusable);
    } else if (windows && any_line(lines, no_context)) {
        cause_id_ = "opengl-too-old";
        cause_ = "OpenGL 3.3 is not offered here: the graphics driver refused an OpenGL 3.3 context through WGL";
        // An override in the environment would cap any driver, so it is the only remedy given when
        // it is set.
        if (!env("MESA_GL_VERSION_OVERRIDE").empty()) {
            remedies_ = {"MESA_GL_VERSION_OVERRIDE=" + env("MESA_GL_VERSION_OVERRIDE") +
                         " is set in the environment and caps the version: unset it"};
        } else {
            remedies_ = {"install or update the GPU vendor's graphics driver; in a virtual machine, turn on its 3D acceleration",
                         windows_mesa_remedy};
        }
        evidence_ = evidence(lines, context_refused);
    } else if (windows_status) {
        // Comes after the causes the log can name, because a program that failed for one of them
        // may end with such a code as well.
        cause_id_ = "crashed";
        cause_ = "tolvane ended with " + describe(*in_.exit) + (opened_window(log_text) ? "" : " before its window opened");
        // The same code may arrive negative or positive: -1073741515 and 3221225781 both become
        // 0xC0000135 once cut to 32 bits. The two codes compared here lead to the remedy about
        // DLLs, all others to the one about a crash.
        const unsigned long ntstatus = static_cast<unsigned long>(in_.exit->code) & 0xFFFFFFFFUL;
        if (ntstatus == 0xC0000135UL || ntstatus == 0xC0000139UL) {
            remedies_ = {"put the DLLs the program was linked with (a shared raylib: libraylib.dll, glfw3.dll) beside "
                         "tolvane.exe or on PATH, or build against a static raylib"};
        } else {
            remedies_ = {"a crash: the last lines of the log show how far it got; start build\\<preset>\\tolvane.exe "
                         "under the debugger (Visual Studio: F5) for the place"};
        }
        for (const std::string &line : lines) {
            if (problem_line(line)) evidence_.push_back(line);
        }
        // The last three complaints are kept, not the first three as in evidence(), since those
        // nearest the end tell most about a crash: of five, the first two go.
        if (evidence_.size() > 3) evidence_.erase(evidence_.begin(), evidence_.end() - 3);
    } else if (any_line(lines, x11_missing) && !env("WAYLAND_DISPLAY").empty()) {
        wayland_only();
        evidence_ = evidence(lines, x11_missing);
    } else if (any_line(lines, x11_missing)) {
        cause_id_ = "no-display";
        cause_ = "no display was set: neither DISPLAY nor WAYLAND_DISPLAY is in the environment";
        remedies_ = {in_.running_displays.empty()
                         ? "set DISPLAY to the X display you want the window on, e.g. DISPLAY=:0 scripts/run"
                         : use_x_server("to put the window on a display"),
                     "or leave DISPLAY unset: scripts/run then uses a private virtual display"};
        evidence_ = evidence(lines, x11_missing);
    } else if (any_line(lines, lost)) {
        cause_id_ = "display-lost";
        cause_ = "the connection to the display " + display_ +
                 " was lost while the window was open: its X server ended, or the connection to it broke";
        remedies_ = {"check that the X server on " + display_ +
                         " still runs (a closed session, a restarted server, a dropped ssh -X connection), then run again",
                     virtual_remedy};
        evidence_ = evidence(lines, lost);
    } else if (any_line(lines, refused)) {
        cause_id_ = "display-refused";
        cause_ = "the X server on " + display_ + " refused the connection: this user is not authorised there";
        remedies_ = {"point XAUTHORITY at the session's cookie file (often ~/.Xauthority, or under /run/user/" +
                         probe_.user_id() + "); over ssh, ssh -X sets it up",
                     "or, from inside that session, let this user in: xhost +SI:localuser:" + probe_.user_name(),
                     virtual_remedy};
        evidence_ = evidence(lines, refused);
    } else if (any_line(lines, failed_to_open) || glx_says("unable to open display")) {
        // glxinfo is run from this case on, and only if the log has no such line itself; the cases
        // above never start it. When its words alone decided, the evidence is empty.
        cause_id_ = "display-unavailable";
        cause_ = "the display " + display_ + " cannot be opened: no X server answers there";
        remedies_ = {"check that an X server runs on " + display_ +
                         " and that DISPLAY names it (a typo, a closed session, an ssh login without -X)",
                     virtual_remedy};
        evidence_ = evidence(lines, failed_to_open);
    } else if (any_line(lines, glx_missing) || glx_says("couldn't find RGB GLX visual")) {
        // Both causes give the same line. A depth of 16 leads to display-depth; 24 or more, or a
        // depth that could not be learned, leads to no-glx, whose remedy says so in the latter
        // case.
        const auto depth = probe_.root_depth(display_, in_.env);
        if (depth && *depth < 24) {
            cause_id_ = "display-depth";
            cause_ = "the display " + display_ + " has " + std::to_string(*depth) +
                     "-bit colour (its root window's depth, from xdpyinfo), for which its X server offers no OpenGL";
            remedies_ = {"give the X server 24-bit colour (Xvfb: -screen 0 1280x1024x24; Xorg: DefaultDepth 24)",
                         "or run on a private virtual display, which has 24-bit colour: scripts/run --virtual-display"};
        } else {
            cause_id_ = "no-glx";
            cause_ = "the display " + display_ + " offers no OpenGL: its X server has no GLX extension";
            const std::string enable = "enable GLX in the X server (Xorg: the glx module; Xvfb: leave out '-extension GLX')";
            remedies_ = {depth ? enable + " and install the OpenGL driver (Debian: libgl1-mesa-dri)"
                               : enable + " with 24-bit colour, and install the OpenGL driver (Debian: libgl1-mesa-dri); its "
                                          "colour depth could not be learned: xdpyinfo, from x11-utils, is not installed",
                         "or run on a private virtual display, which has GLX: scripts/run --virtual-display"};
        }
        evidence_ = evidence(lines, glx_missing);
    } else if (any_line(lines, no_context) && env_true(env("LIBGL_ALWAYS_INDIRECT"))) {
        // The log looks the same as for an OpenGL that is too old, so this narrower cause has to
        // be tested before it.
        cause_id_ = "indirect-glx";
        cause_ = "LIBGL_ALWAYS_INDIRECT=" + env("LIBGL_ALWAYS_INDIRECT") +
                 " is set in the environment: it sends OpenGL through indirect GLX, which offers no OpenGL 3.3 context";
        remedies_ = {"unset it, then run again: env -u LIBGL_ALWAYS_INDIRECT scripts/run"};
        evidence_ = evidence(lines, no_context);
    } else if (any_line(lines, no_context)) {
        cause_id_ = "opengl-too-old";
        const std::optional<std::string> &info = glx_info();
        // The rest of the first glxinfo line that begins with START, its indentation ignored;
        // empty when there is no such line or glxinfo gave nothing.
        const auto said = [&](std::string_view start) {
            for (const std::string &line : lines_of(info.value_or(""))) {
                const std::string text = trim_left(line);
                if (starts_with(text, start)) return trim_left(std::string_view(text).substr(start.size()));
            }
            return std::string();
        };
        std::string offered = said("Max core profile version:");
        // A core profile of 0.0 means there is none, so the general version string is quoted
        // instead.
        if (offered.empty() || offered == "0.0") offered = said("OpenGL version string:");
        const std::string renderer = said("OpenGL renderer string:");
        const std::string where = display_.empty() ? "here" : "on " + display_;
        if (!offered.empty()) {
            cause_ = "OpenGL 3.3 is not offered " + where + ": it offers OpenGL " + offered + " (from glxinfo -B)";
        } else if (info) {
            cause_ = "OpenGL 3.3 is not offered " + where + " (glxinfo -B could not tell which version is)";
        } else {
            cause_ = "OpenGL 3.3 is not offered " + where + " (which version is could not be learned: " + probe_.glx_info_missing() + ")";
        }
        if (!env("MESA_GL_VERSION_OVERRIDE").empty()) {
            remedies_ = {"MESA_GL_VERSION_OVERRIDE=" + env("MESA_GL_VERSION_OVERRIDE") +
                         " is set in the environment and caps the version: unset it"};
        } else {
            remedies_ = {"in a virtual machine, turn on its 3D acceleration; on real hardware, install the GPU vendor's OpenGL driver"};
            // With no renderer known, LIBGL_ALWAYS_SOFTWARE alone decides whether this is
            // proposed.
            if (!software_renderer(renderer)) {
                remedies_.push_back("or use Mesa's software renderer, which offers OpenGL 4.5: LIBGL_ALWAYS_SOFTWARE=1 scripts/run");
            }
        }
        evidence_ = evidence(lines, context_refused);
    } else if (!signal_.empty()) {
        // A signal is named only when no log line explained the end, since a program may also die
        // of one after reporting its real trouble.
        cause_id_ = "signal";
        cause_ = "tolvane died of the signal " + signal_ + " (exit status " + status_text() + ")";
        // These four come from the program's own errors and call for a debugger; other signals are
        // usually sent to it.
        if (signal_ == "SIGSEGV" || signal_ == "SIGABRT" || signal_ == "SIGBUS" || signal_ == "SIGILL") {
            remedies_ = {"a crash: the last lines of the log show how far it got; run build/linux/tolvane under gdb for a backtrace"};
        } else {
            remedies_ = {"something outside the program ended it (a kill, the session closing): run again"};
        }
    } else {
        cause_id_ = "unknown";
        cause_ = "the cause is not known (exit status " + status_text() + ")";
        remedies_ = {"read the library's full log: " + utf8_of(log_)};
        for (const std::string &line : lines) {
            if (problem_line(line)) evidence_.push_back(line);
        }
        if (evidence_.size() > 3) evidence_.erase(evidence_.begin(), evidence_.end() - 3);
    }
}

// A window larger than the screen lies partly beyond it: the user does not
// see all of the confirmation screen, whatever the verdict.
void Report::warn_of_screen_size()
{
    // With these causes the display cannot be asked for its size: none is set, none opens, or it
    // would not answer.
    static const std::set<std::string> unreachable = {"wayland-only",    "no-display",          "display-lost",
                                                      "display-refused", "display-unavailable", "display-silent"};
    // A name without a colon is not an X display's: it is empty or a Wayland display's.
    if (!contains(display_, ":") || unreachable.count(cause_id_)) return;
    const auto screen = probe_.screen_size(display_, in_.env);
    if (!screen) return;
    // What sticks out on each side, 0 or less where the window fits: a window 1280 wide on a
    // screen of 1024 gives 256.
    const int wide = screen_width - screen->width, tall = screen_height - screen->height;
    if (wide <= 0 && tall <= 0) return;
    std::string beyond;
    if (wide > 0) beyond = std::to_string(wide) + " pixels of its width";
    // "pixels" is written once: after the width when both stick out, otherwise after the height.
    if (tall > 0) beyond += wide > 0 ? " and " + std::to_string(tall) + " of its height" : std::to_string(tall) + " pixels of its height";
    warnings_.push_back("the window (" + std::to_string(screen_width) + " × " + std::to_string(screen_height) +
                        ") is larger than the screen of " + display_ + " (" + std::to_string(screen->width) + " × " +
                        std::to_string(screen->height) + "): " + beyond +
                        " lie beyond the screen, so part of the confirmation screen cannot be seen");
}

std::string or_unknown(const std::string &value) { return value.empty() ? "unknown" : value; }

void Report::print(std::ostream &out) const
{
    // Each verdict has its own layout. A confirmed run lists all facts, unknown ones included; a
    // failed build shows its error and tools, but no OpenGL or display; a failed run shows cause,
    // remedies and quoted lines. Warnings, picture and log follow in every case.
    if (verdict_ == "confirmed") {
        const std::string display_text =
            display_ + (in_.virtual_display ? ", a private virtual X display (Xvfb) of this run" : ", the user's display");
        out << "tolvane: CONFIRMED: the window opened and showed its screen; exit status " << status_text() << "\n"
            << "  compiler: " << or_unknown(compiler_) << " (" << or_unknown(compiler_version_) << ")\n"
            << "  CMake:    " << or_unknown(cmake_version_) << "\n"
            << "  raylib:   " << or_unknown(raylib_version_) << ", " << or_unknown(raylib_source_) << "\n"
            << "  GLFW:     " << or_unknown(glfw_version_) << (glfw_source_.empty() ? "" : ", " + glfw_source_) << "\n"
            << "  OpenGL:   " << or_unknown(gl_.version.value_or("")) << "; GLSL " << or_unknown(gl_.glsl.value_or(""))
            << "; " << or_unknown(gl_.renderer.value_or("")) << " by " << or_unknown(gl_.vendor.value_or("")) << "\n"
            << "  display:  " << display_text << "\n";
    } else if (not_built()) {
        if (!in_.interrupted.empty()) {
            out << "tolvane: NOT BUILT: the run was interrupted (" << in_.interrupted << "), so there is no program to start\n";
        } else {
            out << "tolvane: NOT BUILT: the " << build_failed_at_ << " step failed, so there is no program to start\n";
        }
        out << "  cause:    " << cause_ << "\n";
        for (const std::string &remedy : remedies_) out << "  remedy:   " << remedy << "\n";
        if (!build_error_.empty()) out << "  error:    " << build_error_ << "\n";
        out << "  compiler: " << or_unknown(compiler_) << (compiler_version_.empty() ? "" : " (" + compiler_version_ + ")") << "\n"
            << "  CMake:    " << or_unknown(cmake_version_) << "\n"
            << "  raylib:   " << or_unknown(raylib_version_) << (raylib_source_.empty() ? "" : ", " + raylib_source_) << "\n";
    } else {
        out << "tolvane: NOT CONFIRMED; " << (status_ ? "exit status " + status_text() : "the program was not started");
        // Says who sent the signal, so that the runner's own stop is not read as a crash.
        if (!signal_.empty() && signal_ == in_.stopped) {
            out << " (" << signal_ << ", sent by " << in_.runner << " to stop it)";
        } else if (!signal_.empty()) {
            out << " (" << signal_ << ")";
        }
        out << "\n  cause:    " << cause_ << "\n";
        for (const std::string &remedy : remedies_) out << "  remedy:   " << remedy << "\n";
        for (const std::string &line : evidence_) out << "  logged:   " << line << "\n";
    }
    for (const std::string &warning : warnings_) out << "  warning:  " << warning << "\n";
    if (non_empty_file(in_.picture)) out << "  picture:  " << utf8_of(in_.picture) << "\n";
    out << "  log:      " << utf8_of(log_) << "\n";
}

const char *const not_utf8_note =
    "some values hold bytes that are not UTF-8 (a path in the clone, say): report.json writes each such byte as "
    "\\udcXX, which Python's os.fsencode turns back into that byte";

std::string Report::json_text(bool &escaped_bytes) const
{
    json::Writer w;
    // None and an empty text are treated alike, as elsewhere in the report.
    const auto optional = [&](const std::optional<std::string> &value) { return w.string_or_null(value.value_or("")); };
    // The second of each pair is finished JSON, so numbers and null are given as bare words while
    // text has to pass through the writer.
    std::vector<std::pair<std::string, std::string>> fields = {
        {"verdict", w.string(verdict_)},
        {"exit_status", status_ ? std::to_string(*status_) : "null"},
        {"signal", w.string_or_null(signal_)},
        {"stopped_by_run", w.string_or_null(in_.stopped)},
        {"interrupted_by", w.string_or_null(in_.interrupted)},
        {"compiler", json::Writer::inline_object({{"path", w.string_or_null(compiler_)}, {"version", w.string_or_null(compiler_version_)}})},
        {"cmake_version", w.string_or_null(cmake_version_)},
        {"raylib", json::Writer::inline_object({{"version", w.string_or_null(raylib_version_)}, {"source", w.string_or_null(raylib_source_)}})},
        {"glfw", json::Writer::inline_object({{"version", w.string_or_null(glfw_version_)}, {"source", w.string_or_null(glfw_source_)}})},
        {"opengl", json::Writer::inline_object({{"vendor", optional(gl_.vendor)},
                                                {"renderer", optional(gl_.renderer)},
                                                {"version", optional(gl_.version)},
                                                {"glsl", optional(gl_.glsl)}})},
        {"display", json::Writer::inline_object({{"name", w.string_or_null(display_)},
                                                 {"kind", w.string(in_.virtual_display ? "virtual" : "user")}})},
        {"x_servers", w.array(in_.running_displays)},
        {"picture", w.string_or_null(non_empty_file(in_.picture) ? utf8_of(in_.picture) : "")},
        {"log", w.string(utf8_of(log_))},
        {"cause", w.string_or_null(cause_id_)},
        {"cause_text", w.string_or_null(cause_)},
        {"remedies", w.array(remedies_)},
        {"build", not_built() ? json::Writer::inline_object({{"step", w.string(build_failed_at_)},
                                                             {"error", w.string_or_null(build_error_)},
                                                             {"log", w.string(utf8_of(in_.build_log))}})
                              : "null"},
        {"logged", w.array(not_built() ? std::vector<std::string>(build_error_.empty() ? 0 : 1, build_error_) : evidence_)},
        {"warnings", w.array(warnings_)},
    };
    // Can only be asked once all fields are built, as the writer learns of such bytes while it
    // encodes them. The note is therefore added last, and ESCAPED_BYTES tells write() to print it
    // too.
    escaped_bytes = w.escaped_bytes();
    if (escaped_bytes) fields.emplace_back("note", w.string(not_utf8_note));
    return json::object_lines(fields);
}

int Report::write(std::ostream &out)
{
    // The classifiers read what this gathers, and warn_of_screen_size needs the cause classify_run
    // has set. After a failed build there is no window to measure.
    gather_facts();
    if (not_built()) {
        verdict_ = "not built";
        classify_build();
    } else {
        classify_run();
        warn_of_screen_size();
    }
    // Printed before the file is written, so the user has the report even if that fails.
    print(out);
    bool escaped_bytes = false;
    const std::string text = json_text(escaped_bytes);
    if (escaped_bytes) out << "  note:     " << not_utf8_note << "\n";
    // An empty answer means that the file was written. A failure gives 1 even after a confirmed
    // run, so 0 stands for both a confirmed program and a report on disk.
    if (const std::string error = json::write_whole(in_.json, text); !error.empty()) {
        out << "  report:   " << utf8_of(in_.json) << " could not be written: " << error << "\n";
        return 1;
    }
    return verdict_ == "confirmed" ? 0 : 1;
}

}  // namespace

int write_report(const ReportInput &input, std::ostream &out, Probe &probe) { return Report(input, probe).write(out); }

// The platform's probe is a temporary that lives until the whole expression is done, so it
// outlasts the Report that refers to it.
int write_report(const ReportInput &input, std::ostream &out) { return write_report(input, out, *platform_probe()); }

}  // namespace drive
