/*
 * Waits by polling the desktop until a program's window, its confirmation screen or its first
 * frame is seen. The waits share one loop, watch, and differ in the windows they offer it and the
 * test they apply. A wait that runs out of time comes back from the loop without a window, and its
 * caller then words the failure. wait_for_screen needs a window already found, such as the one
 * wait_for_window returns.
 */
#include "waits.h"

#include "log.h"
#include "screen.h"

#include <cstdio>
#include <thread>

namespace drive {

// %g drops trailing zeros and keeps six significant digits: 1500 ms gives "1.5" and 2000 ms gives
// "2".
std::string seconds_of(Millis time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::chrono::duration<double>(time).count());
    return text;
}

namespace {

std::string quoted(const std::string &title) { return "\"" + title + "\""; }

// Words what was there instead of the window sought, for example: only "A", "B".
std::string windows_text(Desktop &desktop, const std::vector<WindowHandle> &windows)
{
    if (windows.empty()) return "no window at all";
    std::string text;
    for (WindowHandle window : windows) text += (text.empty() ? "\"" : ", \"") + desktop.title_of(window) + "\"";
    return "only " + text;
}

// What a wait saw: the window it waited for, none when the time ran out;
// and whether any window with the title appeared at all.
struct Seen {
    // Stays empty on a timeout; appeared then tells a window that was not ready from no window at
    // all.
    std::optional<WindowHandle> window;
    bool appeared = false;
};

// The one loop of every wait here. Every EVERY until LIMIT: the windows
// CANDIDATES gives (each titled as sought) are tried with READY, which may
// fail at once for what it saw. The program, when given, ending first fails
// with its log: before the window appeared, or before it showed its screen.
// An interruption ends it, as every wait of the core.
template <typename Candidates, typename Ready>
Seen watch(Program *program, Millis limit, std::chrono::microseconds every, Candidates candidates, Ready ready)
{
    const auto deadline = Clock::now() + limit;
    Seen seen;
    for (;;) {
        // Windows are tried before the program's exit is looked at, so one that is ready counts
        // even if the program has just ended.
        for (WindowHandle window : candidates()) {
            seen.appeared = true;
            if (ready(window)) {
                seen.window = window;
                return seen;
            }
        }
        if (const auto exit = program ? program->exit() : std::nullopt) {
            fail("the program ended (" + describe(*exit) + ") before " +
                 (seen.appeared ? "its window titled " + quoted(window_title) + " showed the confirmation screen"
                                : "a window titled " + quoted(window_title) + " appeared") +
                 "; its log ended:\n" + tail_of(program->stdout_text(), 6));
        }
        // Tested after the look, so even a limit of zero gets one try.
        if (Clock::now() >= deadline) return seen;
        check_interruption();
        std::this_thread::sleep_for(every);
    }
}

}  // namespace

WindowHandle wait_for_window(Desktop &desktop, Program &program, Millis limit)
{
    // A window of another title is not one still being named: GLFW names
    // its window as it makes it.
    std::optional<Clock::time_point> other_since;
    // Gives the windows titled as sought. While there are only others it gives none, and fails
    // once other_title_limit has passed since the first look that found only others.
    const auto titled = [&] {
        std::vector<WindowHandle> found;
        const auto windows = desktop.windows_of(program);
        for (WindowHandle window : windows) {
            if (desktop.title_of(window) == window_title) found.push_back(window);
        }
        if (!found.empty() || windows.empty()) return found;
        if (!other_since) other_since = Clock::now();
        if (Clock::now() - *other_since >= other_title_limit) {
            fail("the program's window is titled " + quoted(desktop.title_of(windows.front())) + ", not " +
                 quoted(window_title) + " (for " + seconds_of(other_title_limit) + " s)");
        }
        return found;
    };
    // The title was already tested in choosing the candidates, so any of them will do.
    const Seen seen = watch(&program, limit, 50ms, titled, [](WindowHandle) { return true; });
    if (!seen.window) {
        fail("no window titled " + quoted(window_title) + " appeared within " + seconds_of(limit) +
             " s: the program still runs and shows " + windows_text(desktop, desktop.windows_of(program)) + " on " +
             desktop.name() + "; its log ended:\n" + tail_of(program.stdout_text(), 6));
    }
    return *seen.window;
}

// Returns the capture that matched the reference. None means the screen could not be judged,
// because the window was partly off screen or gave no pixels; a wrong screen fails instead.
std::optional<Image> wait_for_screen(Desktop &desktop, Program &program, WindowHandle window,
                                     const Image &reference, Millis limit)
{
    if (!desktop.wholly_on_screen(window)) return std::nullopt;
    std::optional<Image> previous, shown;
    auto same_since = Clock::now();
    std::string last = "the window gave none of its pixels";
    bool got_pixels = false;
    const auto matches = [&](WindowHandle) {
        auto screen = desktop.capture(window);
        if (!screen) return false;
        got_pixels = true;
        // An empty text means a match; otherwise it says what differs, and is kept for the failure
        // messages.
        last = compare_with_reference(*screen, reference);
        if (last.empty()) {
            shown = std::move(screen);
            return true;
        }
        const bool text = screen->shows_text();
        const auto frames = desktop.frames_presented(window);
        // Ends the wait early for a program that draws but shows no text. Where the desktop cannot
        // count frames, only the time limit applies.
        if (!text && frames && *frames >= 60) {
            fail("the window titled " + quoted(window_title) + " presented " + std::to_string(*frames) +
                 " frames without any of its three lines of text: " + last);
        }
        // Any change in the picture restarts the count. A screen with text must therefore stand
        // still for a second before it is judged wrong, which gives one still being drawn time to
        // finish.
        if (!previous || !(*screen == *previous)) same_since = Clock::now();
        previous = std::move(screen);
        if (text && Clock::now() - same_since >= 1s) {
            fail("the window titled " + quoted(window_title) +
                 " shows another screen than the confirmation screen: " + last);
        }
        return false;
    };
    // The window is offered at every look, so an early end of the program is reported as coming
    // before the confirmation screen, not before the window.
    if (watch(&program, limit, 50ms, [&] { return std::vector{window}; }, matches).window) return shown;
    if (!got_pixels) return std::nullopt;
    fail("the window titled " + quoted(window_title) + " never showed its three lines of text within " +
         seconds_of(limit) + " s (blank or incomplete screen): " + last);
}

// Needs no reference image, only all the lines of text. Windows are sought by title over the
// desktop at each look, and a null program means that its ending is not watched for.
WindowHandle wait_for_whole_frame(Desktop &desktop, Millis limit, Program *program)
{
    const auto whole = [&](WindowHandle window) {
        const auto screen = desktop.capture(window);
        return screen && screen->shows_all_lines();
    };
    const Seen seen = watch(program, limit, 50ms, [&] { return desktop.windows_titled(window_title); }, whole);
    if (seen.window) return *seen.window;
    if (!seen.appeared) fail("no window titled " + quoted(window_title) + " appeared within " + seconds_of(limit) + " s");
    fail("the window titled " + quoted(window_title) + " never showed its three lines of text within " +
         seconds_of(limit) + " s (blank or incomplete screen)");
}

FirstFrame wait_for_first_frame(Desktop &desktop, const std::string &title, Millis limit)
{
    // The top-left corner lies outside the text, which starts at x 90 and y 50, so it takes the
    // background colour as soon as a frame is shown.
    const auto cleared = [&](WindowHandle window) { return desktop.pixel(window, 0, 0) == background; };
    // Looks every 500 µs rather than 50 ms, because the time returned is when the frame was
    // noticed and a longer sleep would make it later.
    const Seen seen = watch(nullptr, limit, 500us, [&] { return desktop.windows_titled(title); }, cleared);
    if (seen.window) return {*seen.window, Clock::now()};
    if (!seen.appeared) fail("no window titled " + quoted(title) + " within " + seconds_of(limit) + " s");
    fail("the window never showed a frame");
}

}  // namespace drive
