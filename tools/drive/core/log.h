// What the library's log on standard output says, and the checks of it that
// every platform makes alike. Lines may end in CR LF (a Windows program's).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace drive {

std::vector<std::string> lines_of(const std::string &out);  // without line ends

// Empty when every line is one of the library's log lines (and, unless
// allowed, none is fatal); else which line is not, and why, naming OUT as
// STREAM.
std::string check_log_lines(const std::string &out, bool fatal_allowed, const std::string &stream = "standard output");

bool has_fatal_line(const std::string &out);

// Empty when the log ends as a normal close ends it: the library releases the
// font's texture, the default shader and the default texture, each by the id
// its log gave it at the start, and then says "Window closed successfully".
// Else what is missing, with the log's last lines.
std::string check_closing(const std::string &out);

// Whether the library got past opening the window: it set the frame timer.
bool opened_window(const std::string &out);

// The value after KEY at the start of a line ("INFO: SYSTEM: Working
// Directory: " gives the folder), trailing blanks removed; none when no line
// starts so.
std::optional<std::string> logged_value(const std::string &out, const std::string &key);

// What the library logged of the OpenGL it got ("INFO:     > Vendor: ...").
struct OpenGlFacts {
    std::optional<std::string> vendor, renderer, version, glsl;
};
OpenGlFacts opengl_of(const std::string &out);

// The last COUNT lines, for a message.
std::string tail_of(const std::string &out, std::size_t count);

}  // namespace drive
