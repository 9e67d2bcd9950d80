// The report's probe on X11: the display's own tools (glxinfo, xdpyinfo) run
// as the program ran, and /proc for whose server a display is.
#include "core/probe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace drive {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A tool that does not answer within this (an X server that accepts the
// connection and never replies) is stopped, and says nothing.
constexpr auto command_limit = std::chrono::seconds(10);

// What COMMAND prints on standard output (and standard error, when asked),
// started without a shell in the driver's environment with these changes;
// none when it cannot be started.
std::optional<std::string> output_of(const std::vector<std::string> &command, const Environment &env, bool with_errors)
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!env.count(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto &[name, value] : env) {
        if (value) entries.push_back(name + "=" + *value);
    }
    std::vector<char *> argv, envp;
    std::vector<std::string> args = command;
    for (auto &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto &entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    if (with_errors) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (started != 0) {
        close(pipe_fds[0]);
        return std::nullopt;
    }
    std::string out;
    const auto deadline = Clock::now() + command_limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{pipe_fds[0], POLLIN, 0};
        const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return out;
}

// The tools' words are matched in English.
Environment on_display(Environment env, const std::string &display)
{
    env.insert_or_assign("DISPLAY", display);
    env.insert_or_assign("LC_ALL", std::string("C"));
    return env;
}

// The display's number, for a display on this machine (":N", ":N.S").
std::optional<std::string> local_number(const std::string &display)
{
    const auto colon = display.find(':');
    if (colon == std::string::npos || (colon != 0 && display.substr(0, colon) != "unix")) return std::nullopt;
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return number;
}

std::string read_line(const fs::path &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

class X11Probe final : public Probe {
public:
    std::optional<std::string> glx_info(const std::string &display, const Environment &env) override
    {
        return output_of({"glxinfo", "-B"}, on_display(env, display), true);
    }

    std::string glx_info_missing() const override { return "glxinfo, from mesa-utils, is not installed"; }

    // "  depth of root window:    24 planes"
    std::optional<int> root_depth(const std::string &display, const Environment &env) override
    {
        int depth = 0;
        char unit[16] = {};
        if (std::sscanf(xdpyinfo_value(display, env, "depth of root window:").c_str(), "%d %15s", &depth, unit) != 2 ||
            std::string(unit) != "planes") {
            return std::nullopt;
        }
        return depth;
    }

    // "  dimensions:    640x480 pixels (169x127 millimeters)"
    std::optional<ScreenSize> screen_size(const std::string &display, const Environment &env) override
    {
        ScreenSize size;
        char unit[16] = {};
        if (std::sscanf(xdpyinfo_value(display, env, "dimensions:").c_str(), "%dx%d %15s", &size.width, &size.height, unit) != 3 ||
            std::string(unit) != "pixels") {
            return std::nullopt;
        }
        return size;
    }

    // The processes that hold the listening socket of the display's server
    // (/tmp/.X11-unix/XN, or the abstract one of that name): Xwayland, or
    // another server.
    std::optional<bool> is_xwayland(const std::string &display) override
    {
        const auto number = local_number(display);
        if (!number) return std::nullopt;
        const std::string path = "/tmp/.X11-unix/X" + *number;
        std::optional<bool> xwayland;
        for (const auto &[inode, pids] : socket_holders()) {
            if (listening_.at(inode) != path && listening_.at(inode) != "@" + path) continue;
            for (const std::string &pid : pids) {
                const bool is = read_line("/proc/" + pid + "/comm") == "Xwayland";
                xwayland = xwayland.value_or(false) || is;
            }
        }
        return xwayland;
    }

    SocketState socket_state(const fs::path &socket) override
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socket.string();
        if (path.size() >= sizeof address.sun_path) return SocketState::unknown;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return SocketState::unknown;
        const int connected = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        const int error = errno;
        close(fd);
        if (connected == 0) return SocketState::answers;
        if (error == ECONNREFUSED) return SocketState::silent;
        if (error == ENOENT || error == ENOTDIR) return SocketState::missing;
        return SocketState::unknown;
    }

    std::optional<std::string> first_line_of(const std::vector<std::string> &command) override
    {
        const auto out = output_of(command, {{"LC_ALL", "C"}}, false);
        if (!out) return std::nullopt;
        return out->substr(0, out->find('\n'));
    }

    // ldd's "\tlibglfw.so.3 => /lib/x86_64-linux-gnu/libglfw.so.3 (0x...)"
    std::optional<fs::path> loaded_library(const fs::path &program, const std::string &name) override
    {
        std::istringstream lines(output_of({"ldd", program.string()}, {{"LC_ALL", "C"}}, false).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(name) == std::string::npos) continue;
            std::istringstream fields(line);
            std::string soname, arrow, path;
            fields >> soname >> arrow >> path;
            if (arrow == "=>" && !path.empty() && path[0] == '/') return fs::path(path);
        }
        return std::nullopt;
    }

    std::optional<std::string> environment_variable(const std::string &name) override
    {
        const char *value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::string user_id() override { return std::to_string(getuid()); }

    std::string user_name() override
    {
        const passwd *user = getpwuid(getuid());
        return user ? user->pw_name : user_id();
    }

private:
    // xdpyinfo on the display, run once: the rest of the line after KEY.
    std::string xdpyinfo_value(const std::string &display, const Environment &env, const std::string &key)
    {
        if (!xdpyinfo_.count(display)) xdpyinfo_[display] = output_of({"xdpyinfo"}, on_display(env, display), false).value_or("");
        std::istringstream lines(xdpyinfo_[display]);
        for (std::string line; std::getline(lines, line);) {
            const auto start = line.find_first_not_of(' ');
            if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
            std::string value = line.substr(start + key.size());
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
        return {};
    }

    // The listening Unix sockets (/proc/net/unix: inode and path), and the
    // processes holding each (/proc/PID/fd: "socket:[INODE]"), read once.
    // Another user's processes cannot be looked into unless this is root.
    const std::map<std::string, std::set<std::string>> &socket_holders()
    {
        if (holders_) return *holders_;
        holders_.emplace();
        std::ifstream table("/proc/net/unix");
        std::string line;
        std::getline(table, line);  // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, references, protocol, flags, type, state, inode, path;
            fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
            // __SO_ACCEPTCON: the socket listens.
            if (!path.empty() && (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000)) listening_[inode] = path;
        }
        // Processes come and go while they are listed: what cannot be read is passed over.
        const fs::directory_iterator end;
        std::error_code ec;
        for (fs::directory_iterator process("/proc", ec); !ec && process != end; process.increment(ec)) {
            const std::string pid = process->path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code fd_ec;
            for (fs::directory_iterator fd(process->path() / "fd", fd_ec); !fd_ec && fd != end; fd.increment(fd_ec)) {
                std::error_code link_ec;
                const std::string target = fs::read_symlink(fd->path(), link_ec).string();
                if (link_ec || target.rfind("socket:[", 0) != 0) continue;
                const std::string inode = target.substr(8, target.size() - 9);
                if (listening_.count(inode)) (*holders_)[inode].insert(pid);
            }
        }
        return *holders_;
    }

    std::map<std::string, std::string> xdpyinfo_;
    std::map<std::string, std::string> listening_;
    std::optional<std::map<std::string, std::set<std::string>>> holders_;
};

}  // namespace

std::unique_ptr<Probe> platform_probe() { return std::make_unique<X11Probe>(); }

}  // namespace drive
