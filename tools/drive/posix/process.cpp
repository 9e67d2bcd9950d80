#include "posix/process.h"

#include "core/desktop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

extern char **environ;

namespace drive {

namespace fs = std::filesystem;

std::string utf8_of(const fs::path &path) { return path.string(); }
fs::path path_of_utf8(const std::string &text) { return fs::path(text); }

namespace {

// What could be read of a file. Through stdio, not a stream: a /proc file of
// a process that ends meanwhile fails its read with ESRCH, which a filebuf
// throws as an exception ("basic_filebuf::underflow error reading the file").
std::string read_text(const fs::path &path)
{
    std::string text;
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// A command named without a folder, as the shell finds it on PATH.
std::string found_on_path(const std::string &command)
{
    // A path, relative to the driver's folder rather than the start folder.
    if (command.find('/') != std::string::npos) return fs::absolute(command).string();
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string folder; std::getline(path, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + command;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return command;
}

class PosixProgram final : public Program {
public:
    explicit PosixProgram(const Launch &launch) : stdout_path_(launch.stdout_path), stderr_path_(launch.stderr_path)
    {
        std::vector<std::string> env_strings;
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (!launch.env.count(text.substr(0, text.find('=')))) env_strings.push_back(text);
        }
        for (const auto &[name, value] : launch.env) {
            if (value) env_strings.push_back(name + "=" + *value);
        }
        std::vector<std::string> args = launch.launcher;
        args.push_back(launch.program.string());
        args.insert(args.end(), launch.args.begin(), launch.args.end());
        args[0] = found_on_path(args[0]);
        std::vector<char *> argv, envp;
        for (auto &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (auto &entry : env_strings) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string out = stdout_path_.string(), err = stderr_path_.string(), cwd = launch.cwd.string();
        const pid_t driver = getpid();
#ifdef __linux__
        // What the program detaches comes back to the driver when its
        // parent ends, so that left_running finds it.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif

        pid_ = fork();
        if (pid_ < 0) fail(std::string("cannot start ") + args[0] + ": fork failed: " + std::strerror(errno));
        if (pid_ == 0) {
            // Empty paths: the driver's own output.
            auto redirect = [](const std::string &path, int flags, int to) {
                if (path.empty()) return true;
                const int fd = open(path.c_str(), flags, 0644);
                return fd >= 0 && dup2(fd, to) >= 0;
            };
            // One file for both (the log, as a shell's 2>&1 makes it): one
            // descriptor, so that neither writes over the other.
            const bool together = !err.empty() && err == out;
            if (!redirect("/dev/null", O_RDONLY, 0) || !redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1) ||
                !(together ? dup2(1, 2) >= 0 : redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2)))
                _exit(126);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
#ifdef __linux__
            // Nothing of the driver's (the pipe of the build that runs it):
            // what the program starts cannot hold it open.
            close_range(3, ~0U, 0);
#endif
            // A group of its own: what it starts can be found, and the
            // terminal's Ctrl-C reaches the driver, which decides.
            setpgid(0, 0);
#ifdef __linux__
            // Dies with the driver, however the driver ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != driver) _exit(127);
#endif
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~PosixProgram() override { kill(); }

    long pid() const override { return pid_; }

    std::optional<Exit> exit() override { return wait_for_exit(Millis(0)); }

    std::optional<Exit> wait_for_exit(Millis limit) override
    {
        if (exit_) return exit_;
        const auto deadline = Clock::now() + limit;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_ = WIFSIGNALED(status) ? Exit{true, WTERMSIG(status)} : Exit{false, WEXITSTATUS(status)};
                return exit_;
            }
            if (Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
    }

    void kill() override
    {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        if (!exit_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_) {
                exit_ = WIFSIGNALED(status) ? Exit{true, WTERMSIG(status)} : Exit{false, WEXITSTATUS(status)};
            }
        }
    }

    std::string stop() override
    {
        ::kill(pid_, SIGTERM);
        if (!wait_for_exit(3s)) kill();
        return "SIGTERM";
    }
    bool leaves_processes() const override { return pid_ > 0 && ::kill(-pid_, 0) == 0; }

    std::vector<std::string> left_running() override
    {
        std::vector<std::string> running;
        for (const Process &process : left()) running.push_back(process.name + " (pid " + std::to_string(process.pid) + ")");
        return running;
    }

    // Asked with SIGTERM, killed a second later; the driver reaps what came
    // back to it.
    void stop_left_running() override
    {
        auto processes = left();
        for (const Process &process : processes) ::kill(process.pid, SIGTERM);
        const auto deadline = Clock::now() + 1s;
        while (!left().empty() && Clock::now() < deadline) {
            reap(processes);
            std::this_thread::sleep_for(20ms);
        }
        for (const Process &process : left()) ::kill(process.pid, SIGKILL);
        std::this_thread::sleep_for(20ms);
        reap(processes);
    }
    std::string stdout_text() const override { return read_text(stdout_path_); }
    std::string stderr_text() const override { return read_text(stderr_path_); }

private:
    struct Process {
        pid_t pid;
        std::string name;
    };
    // Live processes of its group, and those it detached that came back to
    // the driver (a subreaper) once their parent ended.
    std::vector<Process> left() const
    {
        std::vector<Process> found;
        std::error_code error;
        for (const auto &entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            const std::string stat = read_text(entry.path() / "stat");
            const auto open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || pid == pid_) continue;
            std::istringstream fields(stat.substr(close + 2));
            char state = 0;
            long parent = 0, group = 0;
            fields >> state >> parent >> group;
            if (state == 'Z' || state == 'X') continue;
            if (group == pid_ || parent == getpid()) found.push_back({pid, stat.substr(open + 1, close - open - 1)});
        }
        return found;
    }
    static void reap(const std::vector<Process> &processes)
    {
        for (const Process &process : processes) waitpid(process.pid, nullptr, WNOHANG);
    }

    pid_t pid_ = -1;
    std::optional<Exit> exit_;
    fs::path stdout_path_, stderr_path_;
};

}  // namespace

std::unique_ptr<Program> start_program(const Launch &launch) { return std::make_unique<PosixProgram>(launch); }

namespace {
volatile std::sig_atomic_t caught_signal = 0;
void note_signal(int signal) { caught_signal = signal; }
}  // namespace

void catch_interruptions()
{
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

std::string interruption()
{
    switch (caught_signal) {
    case 0: return {};
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "signal " + std::to_string(caught_signal);
}

double cpu_seconds(long pid)
{
    const std::string text = read_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

namespace {
long status_kib(long pid, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return 0;
}
}  // namespace

long rss_kib(long pid) { return status_kib(pid, "VmRSS:"); }
long peak_rss_kib(long pid) { return status_kib(pid, "VmHWM:"); }

}  // namespace drive
