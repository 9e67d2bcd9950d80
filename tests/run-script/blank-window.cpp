// A stand-in for tolvane that gets everything right but the text: a window
// with tolvane's title and size that shows only the background colour. Plain
// Xlib, so that a check which passes against it can only be looking at the
// title, never at the screen. Ends on ESC, on the close request, or after
// two minutes so that it never outlives a failed test for long.
#include "core/screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "blank-window: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const unsigned long background =
        static_cast<unsigned long>(drive::background.r) << 16 | static_cast<unsigned long>(drive::background.g) << 8 |
        drive::background.b;
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 800, 450, 0, 0, background);
    XStoreName(display, window, drive::window_title);
    // As GLFW does: the driver finds a program's window by its process.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    Atom delete_request = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_request, 1);
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapWindow(display, window);
    XFlush(display);

    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape) return 0;
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == delete_request) return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
