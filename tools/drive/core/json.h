// JSON as the setup report writes it, for the readers that parse it back
// (tests, CI): one object, one field a line, its values built as text here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drive::json {

// Each method gives the JSON text of a value. Strings have the backslash, the
// quote and every control character escaped; a byte that is not part of valid
// UTF-8 becomes \udcXX, the lone surrogate of Python's surrogateescape, so
// that json.load and then os.fsencode give the bytes back exactly (a path in
// a clone named in another encoding). The writer remembers whether any was.
class Writer {
public:
    std::string string(std::string_view text);
    std::string string_or_null(std::string_view text);  // null when empty
    std::string array(const std::vector<std::string> &items);  // of strings
    static std::string inline_object(const std::vector<std::pair<std::string, std::string>> &fields);
    bool escaped_bytes() const { return escaped_bytes_; }

private:
    bool escaped_bytes_ = false;
};

// The object with a field a line, each value already JSON text.
std::string object_lines(const std::vector<std::pair<std::string, std::string>> &fields);

// Writes TEXT to PATH whole or not at all: into a temporary file in the same
// folder (created when missing), flushed to the disk, then renamed over PATH;
// on any failure the temporary file goes and PATH is left as it was. Empty
// when written, else why not ("No space left on device").
std::string write_whole(const std::filesystem::path &path, const std::string &text);

}  // namespace drive::json
