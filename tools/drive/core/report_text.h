// The setup report's text helpers. All matching is on bytes, as in the C
// locale: nothing depends on the user's (in tr_TR.UTF-8 a range [A-Z] does
// not hold "I").
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "log.h"

namespace drive::report {

using Strings = std::vector<std::string>;

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
inline bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_word(char c) { return is_digit(c) || is_upper(c) || (c >= 'a' && c <= 'z') || c == '_'; }

inline std::string trim_left(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    return std::string(text);
}

// The length of the run of characters at TEXT[at] that KEEP holds.
template <typename Keep>
std::size_t run_of(std::string_view text, std::size_t at, Keep keep)
{
    std::size_t end = at;
    while (end < text.size() && keep(text[end])) ++end;
    return end - at;
}

inline std::string joined(const Strings &items, std::string_view separator)
{
    std::string out;
    for (const std::string &item : items) out += (out.empty() ? "" : std::string(separator)) + item;
    return out;
}

inline std::optional<std::string> read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Strings file_lines(const std::filesystem::path &path)
{
    if (path.empty()) return {};
    return lines_of(read_file(path).value_or(""));
}

inline bool existing_file(const std::filesystem::path &path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

inline bool non_empty_file(const std::filesystem::path &path)
{
    std::error_code ec;
    return existing_file(path) && std::filesystem::file_size(path, ec) > 0 && !ec;
}

// A shell pattern of literal text and '*', as a case label matches it.
inline bool glob_match(std::string_view pattern, std::string_view text)
{
    const auto star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == text;
    if (!starts_with(text, pattern.substr(0, star))) return false;
    const auto rest = pattern.substr(star + 1);
    for (std::size_t at = star; at <= text.size(); ++at) {
        if (glob_match(rest, text.substr(at))) return true;
    }
    return false;
}

inline bool glob_match_any(std::initializer_list<std::string_view> patterns, std::string_view text)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return glob_match(p, text); });
}

// The last occurrence of START in LINE followed by characters up to one of
// ENDS, which must then be followed by AFTER: those characters.
inline std::optional<std::string> last_between(std::string_view line, std::string_view start, std::string_view ends,
                                               std::string_view after = {})
{
    for (auto at = line.rfind(start); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : line.rfind(start, at - 1)) {
        const auto from = at + start.size();
        const auto end = std::min(line.find_first_of(ends, from), line.size());
        if (after.empty() || line.substr(end).substr(0, after.size()) == after) return std::string(line.substr(from, end - from));
    }
    return std::nullopt;
}

// The value a CMake file's line set(NAME "value") gives, as versions files
// write them.
inline std::optional<std::string> set_value(std::string_view line, const std::string &name)
{
    const std::string start = "set(" + name + " \"";
    if (!starts_with(line, start) || line.size() < start.size() + 2 || line.substr(line.size() - 2) != "\")") {
        return std::nullopt;
    }
    return std::string(line.substr(start.size(), line.size() - start.size() - 2));
}

}  // namespace drive::report
