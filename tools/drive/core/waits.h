// The waits for a window and its screen, written once on the Desktop
// interface: the cases and confirm, the verbs only X has and the tests'
// fixture all wait through these, so that each waits the same way and says
// the same when the window or its screen does not come. A backend gives only
// what they look at: the windows, their titles and their pixels.
#pragma once

#include "desktop.h"

#include <optional>
#include <string>

namespace drive {

// A time as the messages give it, in seconds: "20", "0.5".
std::string seconds_of(Millis time);

// Waits for the program's window with the exact title: the program ending
// first or the time running out fails, naming it, and so does a window of
// its with another title for OTHER_TITLE_LIMIT.
inline constexpr Millis other_title_limit{3000};
WindowHandle wait_for_window(Desktop &desktop, Program &program, Millis limit);

// Waits until the window shows the reference screen and returns it. Fails at
// once when the window has shown text but another screen for a second (a line
// missing, moved or in another colour), when it has presented 60 frames
// without any of its text, when the program ends, and when the time is over;
// each says where the screen first differs. Where the desktop gives none of
// the window's pixels, none is returned: the caller reads the screen another
// way (its F12 screenshot).
std::optional<Image> wait_for_screen(Desktop &desktop, Program &program, WindowHandle window,
                                     const Image &reference, Millis limit);

// tolvane's window, found by its title whoever started it, once a frame shows
// all three lines (of any release's drawing, not one reference picture).
// With the program that shows it, that program ending first fails at once.
WindowHandle wait_for_whole_frame(Desktop &desktop, Millis limit, Program *program = nullptr);

// The window titled TITLE and when it first showed a frame (the cleared
// background at its corner: the program and the benchmark's baseline clear
// to one colour), looked for every half millisecond, as the time to that
// frame is a figure of its own.
struct FirstFrame {
    WindowHandle window = 0;
    Clock::time_point shown;
};
FirstFrame wait_for_first_frame(Desktop &desktop, const std::string &title, Millis limit);

}  // namespace drive
