// What the setup report is told from: its input, and what the CMake cache,
// the compiler, the log, the exit, the environment and the probe of the
// display say. The causes (causes.h) are tests on these facts.
#pragma once

#include "log.h"
#include "report.h"
#include "report_text.h"

#include <cstdint>
#include <map>

namespace drive::report {

using LineTest = bool (*)(std::string_view);

// A line of the library's own problems: WARNING, ERROR or FATAL.
bool problem_line(std::string_view line);
bool disk_full_said(std::string_view line);  // No space left on device
bool linker_said(std::string_view line);     // the linker's own "/usr/bin/ld: ..."
bool tool_error(std::string_view line);      // a tool's own "c++: error: ..."

class Facts {
public:
    Facts(const ReportInput &input, Probe &probe);

    const ReportInput &in;
    Probe &probe;
    std::filesystem::path source_dir;
    std::filesystem::path log;  // the library's log, or the build's output when not built
    std::string display;        // the input's, else the environment's DISPLAY, else WAYLAND_DISPLAY
    // A Windows status (an NTSTATUS code) as the unsigned 32-bit value it is,
    // whatever the width of the long it was read into.
    std::optional<long long> status;
    std::string signal;  // the signal that ended the program ("SIGSEGV"), if one did

    // What the build used.
    std::string compiler, compiler_version, cmake_version, raylib_version, raylib_source, raylib_header;
    std::string glfw_version, glfw_source;
    std::string logged_raylib;  // the release the library logged it was ("Initializing raylib 5.5")
    OpenGlFacts gl;  // a program that ran: the OpenGL it logged
    // A program that ran: the folder it started in, and whether raylib could
    // read it; the longest start folder the capture keys save into (0:
    // unknown) and the MAX_FILEPATH_LENGTH it follows from, as the cache says.
    std::string start_folder, max_filepath_length;
    bool start_folder_read = false;
    std::size_t capture_folder_bytes = 0;

    // The lines the cause is told by: the log's, or the failed step's in the
    // C locale where there is one.
    Strings lines;
    // A program that ran. A Windows program, where the desktop, the exit
    // status or the log says so; windows_status: it ended with an NTSTATUS
    // code (a crash, a DLL not found) rather than a status main returned.
    bool windows = false, windows_status = false;
    std::string last_said;  // the watcher's last line, which tells why it gave up
    // A program that was not built: the first error of LINES, the first the
    // user saw, and the free space where it was built.
    std::string first_error, build_error;
    std::optional<std::uintmax_t> free_mib;

    bool not_built() const { return !in.build_step.empty(); }
    // Ended with 0, not interrupted, the screen seen (and on a private
    // display its picture taken).
    bool confirmed() const;
    // The library logged another release than the raylib.h it was built with.
    bool raylib_mixed() const;
    // The first check that failed, else the first not made; none when all passed.
    const Check *first_unpassed() const;
    bool stopped_by_run() const { return !in.stopped.empty() && signal == in.stopped; }
    std::string status_text() const;  // "3", or "0xC0000005" for a Windows status
    // The program's environment: the driver's own with the input's changes.
    std::string env(const std::string &name) const;
    std::string cache_value(const std::string &name) const;
    const std::string &root() const { return root_; }  // the clone's path, without a trailing slash
    // PATH relative to the clone, when inside it.
    std::string relative(const std::string &path) const;

    bool any_line(LineTest test) const;
    Strings first_lines(LineTest test) const;  // the first three that TEST holds, for the report to quote
    Strings last_problems() const;             // the last three problem lines
    std::string log_text() const;              // LINES, each ended with a newline

    // glxinfo -B on the display, and the depth of its root window: asked
    // once, and only when a cause needs them.
    const std::optional<std::string> &glx_info() const;
    bool glx_says(std::string_view words) const { return contains(glx_info().value_or(""), words); }
    std::optional<int> root_depth() const;
    // Mesa's software renderer: by its name, or told to by the environment.
    bool software_renderer(const std::string &renderer) const;

private:
    void find_tools();
    void find_glfw();
    void read_run();
    void read_build();

    std::map<std::string, std::string> cache_;
    std::string root_;
    mutable std::optional<std::optional<std::string>> glx_info_;
    mutable std::optional<std::optional<int>> root_depth_;
};

// Mesa's boolean environment variables count as set unless empty, 0, false, n or no.
bool env_true(std::string value);

}  // namespace drive::report
