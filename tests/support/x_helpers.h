// What the tests need of X and the system beyond what the driver does: the
// tests' X server and servers of a test's own, temporary folders, how a
// process handles a signal, and the window manager's part in iconifying.
#pragma once

#include "x11/xclient.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace xt {

// Display name of the tests' X server, from the state file its start step wrote.
std::string &xserver_state_path();
std::string test_display_name();

// An X server of a test's own (Xvfb, with these options besides the usual
// ones), for a test that stops it or needs a server of another kind.
class XServer {
public:
    explicit XServer(const std::vector<std::string> &options = {});
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    const std::string &display() const { return display_; }
    void kill_now();

private:
    pid_t pid_ = -1;
    std::string display_;
};

// What a process does with a signal now, from /proc: "blocked" (by its main
// thread), "ignored", "caught" by a handler of its own, or "default".
std::string signal_disposition(pid_t pid, int signal);

std::string make_temp_dir(const std::string &label);

// Plays the window manager's part in iconifying and restoring (ICCCM:
// WM_STATE, then unmap or map), as no window manager runs here.
void iconify(const Connection &x, WindowId window);
void restore(const Connection &x, WindowId window);

}  // namespace xt
