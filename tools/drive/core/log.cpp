#include "log.h"

#include "screen.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace drive {

std::vector<std::string> lines_of(const std::string &out)
{
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string tail_of(const std::string &out, std::size_t count)
{
    const auto lines = lines_of(out);
    std::string text;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        text += "  " + lines[i] + "\n";
    }
    return text.empty() ? "  (nothing)\n" : text;
}

std::string check_log_lines(const std::string &out, bool fatal_allowed, const std::string &stream)
{
    if (out.empty()) return "nothing on " + stream + ": the library's log lines are missing";
    if (out.back() != '\n') return "the last line of " + stream + " is not ended";
    int number = 0;
    for (const std::string &line : lines_of(out)) {
        ++number;
        const bool log_line = std::any_of(std::begin(log_prefixes), std::end(log_prefixes),
                                          [&](const char *prefix) { return line.rfind(prefix, 0) == 0; });
        if (!log_line) return "line " + std::to_string(number) + " of " + stream + " is not a log line: " + line;
        if (!fatal_allowed && line.rfind("FATAL: ", 0) == 0) return "a fatal line on " + stream + ": " + line;
    }
    return {};
}

bool has_fatal_line(const std::string &out)
{
    const auto lines = lines_of(out);
    return std::find(lines.begin(), lines.end(), fatal_line) != lines.end();
}

bool opened_window(const std::string &out) { return out.find("TIMER: Target time per frame") != std::string::npos; }

namespace {
// The id in "... [ID 3] WHAT" of the first line that has WHAT after its
// first bracketed id; empty when none has.
std::string logged_id(const std::vector<std::string> &lines, const std::string &what)
{
    for (const std::string &line : lines) {
        const auto open = line.find("[ID ");
        if (open == std::string::npos) continue;
        const auto close = line.find(']', open);
        if (close == std::string::npos || line.find(what, close) == std::string::npos) continue;
        return line.substr(open + 4, close - open - 4);
    }
    return {};
}

// The font's texture: the texture logged just before "Default font loaded".
std::string font_texture_id(const std::vector<std::string> &lines)
{
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].find("FONT: Default font loaded") != std::string::npos) {
            return logged_id({lines[i - 1]}, "] Texture loaded successfully");
        }
    }
    return {};
}
}  // namespace

std::string check_closing(const std::string &out)
{
    const auto lines = lines_of(out);
    // raylib 4.0 to 6.0 load these at the start and release them, in this
    // order, on a normal close.
    const std::string font = font_texture_id(lines);
    const std::string shader = logged_id(lines, "] Default shader loaded successfully");
    const std::string texture = logged_id(lines, "] Default texture loaded successfully");
    if (font.empty() || shader.empty() || texture.empty()) {
        return "the log does not say what the library loaded at the start (the font's texture, the default shader "
               "and texture); its last lines:\n" + tail_of(out, 8);
    }
    const std::vector<std::string> closing = {
        "INFO: TEXTURE: [ID " + font + "] Unloaded texture data from VRAM (GPU)",
        "INFO: SHADER: [ID " + shader + "] Default shader unloaded successfully",
        "INFO: TEXTURE: [ID " + texture + "] Default texture unloaded successfully",
        "INFO: Window closed successfully",
    };
    if (lines.size() >= closing.size() && std::equal(closing.begin(), closing.end(), lines.end() - 4)) return {};
    std::string expected;
    for (const auto &line : closing) expected += "  " + line + "\n";
    return "the log does not end with the library releasing what it loaded and closing the window; expected:\n" +
           expected + "its last lines:\n" + tail_of(out, closing.size());
}

std::optional<std::string> logged_value(const std::string &out, const std::string &key)
{
    for (const std::string &line : lines_of(out)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        return value;
    }
    return std::nullopt;
}

OpenGlFacts opengl_of(const std::string &out)
{
    // "INFO:     > Vendor:   Mesa": the blanks vary between releases.
    OpenGlFacts facts;
    for (const std::string &line : lines_of(out)) {
        if (line.rfind("INFO:", 0) != 0) continue;
        std::size_t at = line.find_first_not_of(' ', 5);
        if (at == std::string::npos || line.compare(at, 2, "> ") != 0) continue;
        at += 2;
        const auto colon = line.find(':', at);
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(at, colon - at);
        const auto value_at = line.find_first_not_of(' ', colon + 1);
        std::string value = value_at == std::string::npos ? std::string() : line.substr(value_at);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        std::optional<std::string> *field = name == "Vendor"     ? &facts.vendor
                                            : name == "Renderer" ? &facts.renderer
                                            : name == "Version"  ? &facts.version
                                            : name == "GLSL"     ? &facts.glsl
                                                                 : nullptr;
        if (field && !*field) *field = value;
    }
    return facts;
}

}  // namespace drive
