// tolvane: opens one fixed window and draws the build confirmation screen
// until ESC or the window's close control ends it.
#include "raylib.h"

#if defined(RAYLIB_VERSION_MAJOR) && RAYLIB_VERSION_MAJOR == 5
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// raylib 5.0 and 5.5 ignore a failed start of GLFW or of its window inside
// InitWindow and go on as if the window were there, which crashes (5.5 even
// before its own warning, right after GLFW's error). Their log is the only
// way out before that. During InitWindow this logger prints exactly what
// raylib's own does (raylib filters by level before calling it), and where
// raylib would crash or end the process it ends it as raylib 4.x does: the
// fatal line, status 1.
namespace {

bool window_failed(int level, const char *text, va_list args)
{
    if (level != LOG_WARNING) return false;
    constexpr const char *failures[] = {"GLFW: Failed to initialize GLFW", "GLFW: Failed to initialize Window",
                                        "GLFW: Failed to determine Monitor to center Window"};
    for (const char *failure : failures) {
        if (std::strcmp(text, failure) == 0) return true;
    }
    // GLFW's errors that say no window with an OpenGL 3.3 context can be had:
    // API, version or pixel format unavailable.
    if (std::strcmp(text, "GLFW: Error: %i Description: %s") != 0) return false;
    va_list copy;
    va_copy(copy, args);
    const int error = va_arg(copy, int);
    va_end(copy);
    return error == 0x00010006 || error == 0x00010007 || error == 0x00010009;
}

void log_like_raylib(int level, const char *text, va_list args)
{
    constexpr std::size_t max_message = 256;  // raylib 5.x's MAX_TRACELOG_MSG_LENGTH
    const char *prefix = level == LOG_TRACE     ? "TRACE: "
                         : level == LOG_DEBUG   ? "DEBUG: "
                         : level == LOG_INFO    ? "INFO: "
                         : level == LOG_WARNING ? "WARNING: "
                         : level == LOG_ERROR   ? "ERROR: "
                         : level == LOG_FATAL   ? "FATAL: "
                                                : "";
    const bool window_lost = window_failed(level, text, args);
    char format[max_message] = {};
    std::strcpy(format, prefix);
    std::strncat(format, text, max_message - 12);  // raylib cuts the format string, not the message
    std::strcat(format, "\n");
    std::vprintf(format, args);
    std::fflush(stdout);

    if (window_lost) {
        std::printf("FATAL: Failed to initialize Graphic Device\n");
        std::fflush(stdout);
    }
    if (window_lost || level == LOG_FATAL) std::exit(EXIT_FAILURE);
}

}  // namespace
#endif

int main(int /*argc*/, char ** /*argv*/)
{
#if defined(RAYLIB_VERSION_MAJOR) && RAYLIB_VERSION_MAJOR == 5
    SetTraceLogCallback(log_like_raylib);
    InitWindow(800, 450, "Quenwick Build Confirmation");
    SetTraceLogCallback(nullptr);
#else
    InitWindow(800, 450, "Quenwick Build Confirmation");
#endif

    // raylib 4.x ends the process inside InitWindow when it cannot open the
    // window or its OpenGL context; 6.0 logs a warning and returns. Keep the
    // 4.x contract (status 1, one fatal line) instead of running the frame
    // loop without a window.
    if (!IsWindowReady()) {
        TraceLog(LOG_FATAL, "Failed to initialize Graphic Device");
    }

    SetTargetFPS(60);

    while (!WindowShouldClose()) {
        BeginDrawing();
        ClearBackground(RAYWHITE);
        DrawText("Tolvane 0.0.1", 90, 50, 20, GRAY);
        DrawText("GREAT!! Your Native Windows raylib setup is confirmed!", 190, 200, 20, BLUE);
        DrawText("Press ESC to Quit", 190, 400, 20, RED);
        EndDrawing();
    }

    CloseWindow();
    return 0;
}
