// macOS has no window backend: its desktop gives no other process a
// window's pixels or keys without the user's consent (screen recording and
// accessibility permissions). The confirm verb then lets the user close the
// window and tells the report from the program's log alone.
#include "core/desktop.h"

namespace drive {

std::unique_ptr<Desktop> open_desktop(const std::string &, Millis)
{
    fail("the window cannot be watched on macOS (there is no window backend for it)");
}

// The desktop cannot be lost here: nothing to do.
void on_desktop_lost(LostDesktop) {}

}  // namespace drive
