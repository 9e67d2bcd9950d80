#include "json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace drive::json {

namespace fs = std::filesystem;

namespace {

// The length of the valid UTF-8 sequence at TEXT[at] (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0 when there is none.
std::size_t utf8_length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string Writer::string(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8_length(text, at);
        char escape[8];
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\udc%02x", c);
            out += escape;
            escaped_bytes_ = true;
            ++at;
            continue;
        }
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out + "\"";
}

std::string Writer::string_or_null(std::string_view text) { return text.empty() ? "null" : string(text); }

std::string Writer::array(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (const std::string &item : items) {
        if (out.size() > 1) out += ", ";
        out += string(item);
    }
    return out + "]";
}

std::string Writer::inline_object(const std::vector<std::pair<std::string, std::string>> &fields)
{
    std::string out = "{";
    for (const auto &[name, value] : fields) {
        if (out.size() > 1) out += ", ";
        out += "\"" + name + "\": " + value;
    }
    return out + "}";
}

std::string object_lines(const std::vector<std::pair<std::string, std::string>> &fields)
{
    std::string out = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += "  \"" + fields[i].first + "\": " + fields[i].second + (i + 1 < fields.size() ? ",\n" : "\n");
    }
    return out + "}\n";
}

namespace {

#ifdef _WIN32
int open_new(const fs::path &path) { return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE); }
long write_some(int fd, const char *data, std::size_t size) { return _write(fd, data, static_cast<unsigned>(size)); }
int sync_file(int fd) { return _commit(fd); }
int close_file(int fd) { return _close(fd); }
long process_id() { return _getpid(); }
#else
int open_new(const fs::path &path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }
long write_some(int fd, const char *data, std::size_t size) { return write(fd, data, size); }
int sync_file(int fd) { return fsync(fd); }
int close_file(int fd) { return close(fd); }
long process_id() { return getpid(); }
#endif

// Writes all of TEXT to the new file PATH and flushes it to the disk: empty,
// or why not.
std::string write_new_file(const fs::path &path, const std::string &text)
{
    const int fd = open_new(path);
    if (fd < 0) return std::strerror(errno);
    std::string error;
    for (std::size_t done = 0; done < text.size() && error.empty();) {
        const long written = write_some(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? std::strerror(errno) : "nothing more could be written";
        } else {
            done += static_cast<std::size_t>(written);
        }
    }
    if (error.empty() && sync_file(fd) != 0) error = std::strerror(errno);
    if (close_file(fd) != 0 && error.empty()) error = std::strerror(errno);
    return error;
}

}  // namespace

std::string write_whole(const fs::path &path, const std::string &text)
{
    std::error_code ec;
    const fs::path folder = path.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) return ec.message();
    }
    fs::path temporary = path;
    temporary += ".tmp." + std::to_string(process_id());
    std::string error = write_new_file(temporary, text);
    if (error.empty()) {
        fs::rename(temporary, path, ec);
        if (ec) error = ec.message();
    }
    if (!error.empty()) fs::remove(temporary, ec);
    return error;
}

}  // namespace drive::json
