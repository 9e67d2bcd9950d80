#include "x_helpers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xt {

std::string &xserver_state_path()
{
    static std::string path;
    return path;
}

std::string test_display_name()
{
    const std::string &state = xserver_state_path();
    if (state.empty()) throw std::runtime_error("no --xserver-state=FILE given: run the tests through ctest");
    std::ifstream in(state);
    std::string display;
    in >> display;
    if (display.empty()) throw std::runtime_error("no X display recorded in " + state + ": is the xserver.start test skipped?");
    return display;
}

std::string make_temp_dir(const std::string &label)
{
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/tolvane-") + label + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    return buffer.data();
}

// ---------------------------------------------------------------- X server

XServer::XServer(const std::vector<std::string> &options)
{
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char *> argv;
        for (auto &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    std::size_t got = 0;
    while (got < sizeof buffer - 1) {
        const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (std::memchr(buffer, '\n', got)) break;
    }
    close(fds[0]);
    const std::string number(buffer, std::strcspn(buffer, "\n"));
    if (number.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
    display_ = ":" + number;
}

XServer::~XServer() { kill_now(); }

void XServer::kill_now()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// ---------------------------------------------------------------- processes

std::string signal_disposition(pid_t pid, int signal)
{
    std::map<std::string, unsigned long long> masks;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        const auto colon = line.find(':');
        const std::string name = line.substr(0, colon);
        if (name == "SigBlk" || name == "SigIgn" || name == "SigCgt") {
            masks[name] = std::stoull(line.substr(colon + 1), nullptr, 16);
        }
    }
    if (masks.size() != 3) return "unknown (no process " + std::to_string(pid) + ")";
    const unsigned long long bit = 1ULL << (signal - 1);
    if (masks["SigBlk"] & bit) return "blocked";
    if (masks["SigIgn"] & bit) return "ignored";
    if (masks["SigCgt"] & bit) return "caught";
    return "default";
}

// ---------------------------------------------------------------- iconifying

namespace {
void set_wm_state(Display *display, Window window, long state)
{
    Atom wm_state = XInternAtom(display, "WM_STATE", False);
    long data[2] = {state, static_cast<long>(None)};
    XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char *>(data), 2);
}
}  // namespace

void iconify(const Connection &x, WindowId window)
{
    set_wm_state(x.raw(), window, IconicState);
    XUnmapWindow(x.raw(), window);
    XSync(x.raw(), False);
}

void restore(const Connection &x, WindowId window)
{
    set_wm_state(x.raw(), window, NormalState);
    XMapWindow(x.raw(), window);
    XSync(x.raw(), False);
}

}  // namespace xt
