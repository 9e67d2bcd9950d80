#include "log.h"

#include "screen.h"

#include <algorithm>
#include <iterator>
#include <regex>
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

std::string check_log_lines(const std::string &out, bool fatal_allowed)
{
    if (out.empty()) return "nothing on standard output: the library's log lines are missing";
    if (out.back() != '\n') return "the last line of standard output is not ended";
    int number = 0;
    for (const std::string &line : lines_of(out)) {
        ++number;
        const bool log_line = std::any_of(std::begin(log_prefixes), std::end(log_prefixes),
                                          [&](const char *prefix) { return line.rfind(prefix, 0) == 0; });
        if (!log_line) return "line " + std::to_string(number) + " of standard output is not a log line: " + line;
        if (!fatal_allowed && line.rfind("FATAL: ", 0) == 0) return "a fatal line on standard output: " + line;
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
// The id the library's log gave what it loaded: the pattern's one group.
std::string logged_id(const std::string &out, const char *pattern)
{
    std::smatch found;
    return std::regex_search(out, found, std::regex(pattern)) ? found[1].str() : "";
}
}  // namespace

std::string check_closing(const std::string &out)
{
    std::string text;
    for (const std::string &line : lines_of(out)) text += line + "\n";
    // raylib 4.0 to 6.0 load these at the start and release them, in this
    // order, on a normal close.
    const std::string font = logged_id(
        text, R"(TEXTURE: \[ID ([0-9]+)\] Texture loaded successfully \([^)\n]*\)\nINFO: FONT: Default font loaded)");
    const std::string shader = logged_id(text, R"(SHADER: \[ID ([0-9]+)\] Default shader loaded successfully)");
    const std::string texture = logged_id(text, R"(TEXTURE: \[ID ([0-9]+)\] Default texture loaded successfully)");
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
    const auto lines = lines_of(out);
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
    auto value = [&](const char *name) -> std::optional<std::string> {
        const std::regex line(std::string(R"((^|\n)INFO: *> )") + name + R"(: *([^\r\n]*?)[ \t]*\r?(\n|$))");
        std::smatch found;
        if (!std::regex_search(out, found, line)) return std::nullopt;
        return found[2].str();
    };
    return {value("Vendor"), value("Renderer"), value("Version"), value("GLSL")};
}

}  // namespace drive
