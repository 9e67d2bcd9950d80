// What tolvane shows, written once for everything that checks it: the
// window's title and size, the background, each line of the confirmation
// screen, and the line the library writes when it cannot open the window.
#pragma once

#include <cstdint>

namespace drive {

struct Rgb {
    std::uint8_t r, g, b;
    friend constexpr bool operator==(Rgb lhs, Rgb rhs) { return lhs.r == rhs.r && lhs.g == rhs.g && lhs.b == rhs.b; }
    friend constexpr bool operator!=(Rgb lhs, Rgb rhs) { return !(lhs == rhs); }
    friend constexpr bool operator<(Rgb lhs, Rgb rhs)
    {
        return (lhs.r << 16 | lhs.g << 8 | lhs.b) < (rhs.r << 16 | rhs.g << 8 | rhs.b);
    }
};

inline constexpr const char *window_title = "Quenwick Build Confirmation";
inline constexpr int screen_width = 800;
inline constexpr int screen_height = 450;
inline constexpr Rgb background{245, 245, 245};

// A line of text: what it says, the top-left corner of its first glyph, the
// font size (the height of its band of rows) and its colour.
struct ScreenLine {
    const char *text;
    int x, y, size;
    Rgb colour;
};
inline constexpr ScreenLine screen_lines[] = {
    {"Tolvane 0.0.1", 90, 50, 20, {130, 130, 130}},
    {"GREAT!! Your Native Windows raylib setup is confirmed!", 190, 200, 20, {0, 121, 241}},
    {"Press ESC to Quit", 190, 400, 20, {230, 41, 55}},
};

// The library's line when it cannot open the window or its OpenGL context;
// the process then ends with status 1.
inline constexpr const char *fatal_line = "FATAL: Failed to initialize Graphic Device";
inline constexpr int fatal_status = 1;

// Every line on standard output starts with one of these.
inline constexpr const char *log_prefixes[] = {"INFO: ", "WARNING: ", "ERROR: ", "FATAL: "};

}  // namespace drive
