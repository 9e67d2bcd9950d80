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

// Until raylib says the device is up, every GLFW warning it passes on is a
// failure to make the window: GLFW's own errors (whatever their code, on any
// platform) and raylib's words for a failed glfwInit or glfwCreateWindow.
// Later GLFW warnings are left alone.
bool device_up = false;

bool window_failed(int level, const char *text)
{
    if (level == LOG_INFO && std::strcmp(text, "DISPLAY: Device initialized successfully") == 0) device_up = true;
    return !device_up && level == LOG_WARNING && std::strncmp(text, "GLFW: ", 6) == 0;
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
    const bool window_lost = window_failed(level, text);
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
