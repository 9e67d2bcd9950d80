#include "report_facts.h"

#include <algorithm>
#include <cstdlib>

namespace drive::report {

namespace fs = std::filesystem;

namespace {

// CMakeCache.txt: NAME:TYPE=VALUE a line, the first of a name counting.
std::map<std::string, std::string> read_cache(const fs::path &path)
{
    std::map<std::string, std::string> values;
    for (const std::string &line : file_lines(path)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        const std::size_t type = run_of(line, colon + 1, is_upper);
        if (colon + 1 + type >= line.size() || line[colon + 1 + type] != '=') continue;
        values.emplace(line.substr(0, colon), line.substr(colon + 2 + type));
    }
    return values;
}

// GLFW's words on Windows, where WGL is the OpenGL of a window.
bool windows_line(std::string_view line) { return contains(line, "WGL: ") || contains(line, "Win32: "); }

// ": error: " or ": fatal error: " at the start of TEXT.
bool error_word_at(std::string_view text)
{
    if (!starts_with(text, ": ")) return false;
    text.remove_prefix(2);
    if (starts_with(text, "fatal ")) text.remove_prefix(6);
    return starts_with(text, "error: ");
}

// A compiler's "file:line: error: " or "file:line:column: fatal error: ", not
// indented.
bool compiler_error(std::string_view line)
{
    if (line.empty() || line[0] == ' ') return false;
    for (std::size_t at = line.find(':', 1); at != std::string_view::npos; at = line.find(':', at + 1)) {
        const std::size_t digits = run_of(line, at + 1, is_digit);
        if (digits == 0) continue;
        const std::size_t end = at + 1 + digits;
        if (error_word_at(line.substr(end))) return true;
        if (end < line.size() && line[end] == ':') {
            const std::size_t column = run_of(line, end + 1, is_digit);
            if (column > 0 && error_word_at(line.substr(end + 1 + column))) return true;
        }
    }
    return false;
}

bool linker_error(std::string_view line)
{
    return contains(line, "undefined reference to") || contains(line, "undefined symbol: ") ||
           contains(line, "cannot find -l");
}

bool cmake_error(std::string_view line) { return starts_with(line, "CMake Error"); }
// A tool's own words, also where CMake quotes them (indented): the linker's
// "/usr/bin/ld: ..." (warnings aside) before the compiler driver's
// "c++: error: ..." and collect2's summary of it.
bool tool_said(std::string_view said, bool linker)
{
    const std::string trimmed = trim_left(said);
    const std::string_view line = trimmed;
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0 || line.find(' ') < colon) return false;
    if (!linker) return error_word_at(line.substr(colon));
    const std::string_view name = line.substr(0, colon);
    return (name.ends_with("ld") || name.ends_with("ld.bfd") || name.ends_with("ld.gold") || name.ends_with("ld.lld")) &&
           !starts_with(line.substr(colon + 2), "warning:");
}
bool any_error(std::string_view line) { return contains(line, "error: ") || starts_with(line, "FAILED: "); }

// The first error in a build's output: a full disk, a compiler's, a
// linker's, CMake's own, or any; empty when there is none to be found.
std::string first_error_of(const Strings &lines)
{
    for (LineTest test : {disk_full_said, compiler_error, linker_error, linker_said, tool_error, cmake_error, any_error}) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string &l) { return test(l); });
        if (line == lines.end()) continue;
        std::string error = trim_left(*line);
        if (!error.empty()) return error;
    }
    return {};
}

// Free space in MiB on the filesystem that holds FOLDER, or its nearest
// existing parent.
std::optional<std::uintmax_t> free_space_mib(const fs::path &folder)
{
    std::error_code ec;
    fs::path at = fs::absolute(folder, ec);
    while (!fs::is_directory(at, ec) && at.has_relative_path()) at = at.parent_path();
    const fs::space_info space = fs::space(at, ec);
    if (ec) return std::nullopt;
    return space.available / (1024 * 1024);
}

}  // namespace

bool disk_full_said(std::string_view line) { return contains(line, "No space left on device"); }
bool linker_said(std::string_view line) { return tool_said(line, true); }
bool tool_error(std::string_view line) { return tool_said(line, false); }

bool problem_line(std::string_view line)
{
    return starts_with(line, "WARNING: ") || starts_with(line, "ERROR: ") || starts_with(line, "FATAL: ");
}

bool env_true(std::string value)
{
    std::transform(value.begin(), value.end(), value.begin(),
                   [](char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; });
    return !value.empty() && value != "0" && value != "false" && value != "n" && value != "no";
}

Facts::Facts(const ReportInput &input, Probe &probe_) : in(input), probe(probe_)
{
    cache_ = read_cache(in.build_dir / "CMakeCache.txt");
    source_dir = in.source_dir;
    if (source_dir.empty()) source_dir = path_of_utf8(cache_value("CMAKE_HOME_DIRECTORY"));
    std::error_code ec;
    if (source_dir.empty()) source_dir = fs::current_path(ec);
    root_ = utf8_of(source_dir);
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    log = not_built() ? in.build_log : in.log;
    display = !in.display.empty() ? in.display : !env("DISPLAY").empty() ? env("DISPLAY") : env("WAYLAND_DISPLAY");
    if (in.exit) {
        status = in.exit->signalled ? 128LL + in.exit->code : static_cast<long long>(status_code(in.exit->code));
        if (in.exit->signalled) signal = signal_name(in.exit->code);
    }
    find_tools();
    find_glfw();
    if (not_built()) {
        read_build();
    } else {
        read_run();
    }
}

// CMake, the compiler and raylib, as the cache names them.
void Facts::find_tools()
{
    if (!cache_value("CMAKE_CACHE_MAJOR_VERSION").empty()) {
        cmake_version = cache_value("CMAKE_CACHE_MAJOR_VERSION") + "." + cache_value("CMAKE_CACHE_MINOR_VERSION") + "." +
                        cache_value("CMAKE_CACHE_PATCH_VERSION");
    }
    compiler = cache_value("CMAKE_CXX_COMPILER");
    if (!compiler.empty()) compiler_version = probe.first_line_of({compiler, "--version"}).value_or("");
    if (!compiler.empty() && compiler_version.empty()) {
        // A compiler the driver cannot run (under Wine; cl has no --version):
        // what CMake's compiler check found.
        std::string id, version;
        for (const std::string &line : file_lines(in.build_dir / "CMakeFiles" / cmake_version / "CMakeCXXCompiler.cmake")) {
            if (auto value = set_value(line, "CMAKE_CXX_COMPILER_ID")) id = *value;
            if (auto value = set_value(line, "CMAKE_CXX_COMPILER_VERSION")) version = *value;
        }
        if (!id.empty()) compiler_version = id + " " + version + ", as CMake's compiler check found it";
    }
    raylib_version = cache_value("TOLVANE_RAYLIB_VERSION");
    raylib_source = cache_value("TOLVANE_RAYLIB_SOURCE");
    raylib_header = cache_value("TOLVANE_RAYLIB_HEADER");
    std::error_code ec;
    if (raylib_header.empty() && !cache_value("raylib_DIR").empty()) {
        const fs::path header = path_of_utf8(cache_value("raylib_DIR")) / "../../../include/raylib.h";
        if (fs::is_regular_file(header, ec)) raylib_header = utf8_of(header);
    } else if (!raylib_header.empty() && !fs::is_regular_file(path_of_utf8(raylib_header), ec)) {
        // The raylib the last configure found is gone since (a prefix
        // removed, a bootstrap that failed making it anew): not this run's.
        raylib_version.clear();
        raylib_source = "the last configure's raylib.h, " + raylib_header + ", is no longer there";
        raylib_header.clear();
    }
}

// A separate GLFW package the build linked, a shared library the program
// loads, or the copy inside a raylib built with the project.
void Facts::find_glfw()
{
    std::error_code ec;
    const std::string dir = cache_value("glfw3_DIR");
    const fs::path version_file = path_of_utf8(dir) / "glfw3ConfigVersion.cmake";
    if (!dir.empty() && fs::is_regular_file(version_file, ec)) {
        for (const std::string &line : file_lines(version_file)) {
            if (auto value = set_value(line, "PACKAGE_VERSION")) glfw_version = *value;
        }
        glfw_source = "CMake package in " + dir;
        // scripts/bootstrap's record of the Debian sources it built the prefix from.
        for (const std::string &line : file_lines((path_of_utf8(dir) / "../../../.stamp").lexically_normal())) {
            if (starts_with(line, "glfw3 ")) {
                glfw_source += ", built by scripts/bootstrap from Debian's source package " + line;
                break;
            }
        }
        return;
    }
    if (const auto shared = probe.loaded_library(in.build_dir / "tolvane", "libglfw")) {
        const fs::path real = fs::weakly_canonical(*shared, ec);
        const std::string name = utf8_of(ec ? *shared : real);
        if (const auto so = name.rfind(".so."); so != std::string::npos) glfw_version = name.substr(so + 4);
        glfw_source = "shared library " + name;
        return;
    }
    const fs::path bundled = in.build_dir / "_deps/raylib-src/src/external/glfw/include/GLFW/glfw3.h";
    if (!fs::is_regular_file(bundled, ec)) return;
    Strings parts;
    for (const std::string &line : file_lines(bundled)) {
        for (const char *part : {"MAJOR", "MINOR", "REVISION"}) {
            const std::string define = std::string("#define GLFW_VERSION_") + part;
            const auto at = line.find(define);
            if (at == std::string::npos) continue;
            // "#define GLFW_VERSION_MAJOR          3": the number after the name.
            const std::string rest = trim_left(std::string_view(line).substr(at + define.size()));
            parts.push_back(rest.substr(0, rest.find_first_of(" \t")));
        }
    }
    glfw_version = joined(parts, ".");
    glfw_source = "the copy inside raylib's release archive";
}

void Facts::read_run()
{
    const std::string text = read_file(log).value_or("");
    gl = opengl_of(text);
    // The folder raylib logged; where it logged none, or could not hold it
    // ("(null)"), the folder of its log, which the program starts in.
    const auto folder = logged_value(text, "INFO: SYSTEM: Working Directory: ");
    start_folder_read = folder && *folder != "(null)";
    std::error_code ec;
    start_folder = start_folder_read ? *folder : utf8_of(fs::absolute(log, ec).parent_path());
    capture_folder_bytes = std::strtoul(cache_value("TOLVANE_RAYLIB_CAPTURE_FOLDER_BYTES").c_str(), nullptr, 10);
    max_filepath_length = cache_value("TOLVANE_RAYLIB_MAX_FILEPATH_LENGTH");
    lines = file_lines(log);
    windows_status = in.exit && !in.exit->signalled && (in.exit->code < 0 || in.exit->code > 255);
    windows = probe.windows_desktop() || windows_status || any_line(windows_line);
    const Strings said = lines_of(in.screen_error.value_or(""));
    if (!said.empty()) last_said = said.back();
    // "INFO: Initializing raylib 5.5": the library's own release.
    constexpr std::string_view initializing = "Initializing raylib ";
    for (const std::string &line : lines) {
        const auto at = line.find(initializing);
        if (at == std::string::npos) continue;
        const std::string rest = line.substr(at + initializing.size());
        logged_raylib = rest.substr(0, rest.find_first_of(" \r"));
        break;
    }
}

// The causes are told by the tools' English words: from the same step run
// again in the C locale where there is one (scripts/run makes it); the error
// shown is the one the user saw.
void Facts::read_build()
{
    std::error_code ec;
    const bool classify = !in.classify_log.empty() && fs::is_regular_file(in.classify_log, ec);
    lines = file_lines(classify ? in.classify_log : in.build_log);
    first_error = first_error_of(lines);
    build_error = first_error_of(file_lines(in.build_log));
    free_mib = free_space_mib(in.build_dir);
}

std::string Facts::status_text() const
{
    return status ? status_number(static_cast<unsigned long>(*status)) : "unknown";
}

bool Facts::confirmed() const
{
    return !not_built() && in.interrupted.empty() && !in.display_silent && status == 0 && !in.screen_error &&
           (!in.virtual_display || non_empty_file(in.picture)) &&
           std::all_of(in.checks.begin(), in.checks.end(), [](const Check &c) { return c.result == Check::Result::passed; }) &&
           !raylib_mixed();
}

// raylib.h's release (6.0) against the library's, "6.0" or "6.0.0" alike.
bool Facts::raylib_mixed() const
{
    if (logged_raylib.empty() || raylib_version.empty() || raylib_version == "unknown") return false;
    const auto trimmed = [](std::string v) {
        while (v.size() > 2 && v.ends_with(".0")) v.resize(v.size() - 2);
        return v;
    };
    return trimmed(logged_raylib) != trimmed(raylib_version);
}

const Check *Facts::first_unpassed() const
{
    for (const Check::Result wanted : {Check::Result::failed, Check::Result::not_made}) {
        for (const Check &check : in.checks) {
            if (check.result == wanted) return &check;
        }
    }
    return nullptr;
}

std::string Facts::env(const std::string &name) const
{
    if (const auto change = in.env.find(name); change != in.env.end()) return change->second.value_or("");
    return probe.environment_variable(name).value_or("");
}

std::string Facts::cache_value(const std::string &name) const
{
    const auto found = cache_.find(name);
    return found == cache_.end() ? "" : found->second;
}

std::string Facts::relative(const std::string &path) const
{
    return starts_with(path, root_ + "/") ? path.substr(root_.size() + 1) : path;
}

bool Facts::any_line(LineTest test) const
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return test(line); });
}

Strings Facts::first_lines(LineTest test) const
{
    Strings found;
    for (const std::string &line : lines) {
        if (test(line) && found.size() < 3) found.push_back(line);
    }
    return found;
}

Strings Facts::last_problems() const
{
    Strings found;
    for (const std::string &line : lines) {
        if (problem_line(line)) found.push_back(line);
    }
    if (found.size() > 3) found.erase(found.begin(), found.end() - 3);
    return found;
}

std::string Facts::log_text() const
{
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

const std::optional<std::string> &Facts::glx_info() const
{
    if (!glx_info_) glx_info_ = probe.glx_info(display, in.env);
    return *glx_info_;
}

std::optional<int> Facts::root_depth() const
{
    if (!root_depth_) root_depth_ = probe.root_depth(display, in.env);
    return *root_depth_;
}

bool Facts::software_renderer(const std::string &renderer) const
{
    return contains(renderer, "llvmpipe") || contains(renderer, "softpipe") || contains(renderer, "swrast") ||
           contains(renderer, "Software Rasterizer") || env_true(env("LIBGL_ALWAYS_SOFTWARE"));
}

}  // namespace drive::report
