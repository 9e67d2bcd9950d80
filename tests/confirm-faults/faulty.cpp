// A stand-in for tolvane that draws its screen with raylib as tolvane does,
// then goes wrong in the one way its argument names, for the table of
// faults the confirmation must not pass (tests/confirm-faults/faults):
//
//   tolvane-faulty MODE
//
// right           nothing wrong: the table's control row
// off-by-one      line 2 one step off in the blue channel (0, 121, 240)
// lower-title     the title in lower case
// trailing-space  the title with a blank at its end
// two-lines       line 2 never drawn
// fps-45 / fps-30 a frame rate below the bounds (45 is within 10 of them)
// slow-at-first   30 frames a second for its first 2 s, then 60, as on a
//                 machine busy for a while: nothing wrong with the program
// own-log-line    a log line of its own on standard output
// vsync / msaa    the flag the library logs when it is set
// moves           the window moved once its screen is shown
// second-window   a second window of its own beside the library's (GLFW's)
// ignores-escape  ESC ignored; ends by itself with status 0 two seconds later
// ignores-close   only ESC closes it, the close control does nothing
// ends-after-10s  ends by itself, status 0, ten seconds after it started
// hang-on-escape  hangs after ESC
// status-3        status 3 after ESC
// crash           a write through a null pointer after its first frames (SIGSEGV,
//                 or an access violation)
// fake-close      ends on ESC with only the closing's last line, logged itself
// detached-child  leaves a detached child running (POSIX)
// stderr          writes a line to standard error
#include "raylib.h"
// Only GLFW's own declarations, for the second window: raylib brings OpenGL.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#ifndef _WIN32
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

bool is(const char *mode, const char *name) { return std::strcmp(mode, name) == 0; }

void draw(const char *mode)
{
    BeginDrawing();
    ClearBackground(RAYWHITE);
    DrawText("Tolvane 0.0.1", 90, 50, 20, GRAY);
    if (!is(mode, "two-lines")) {
        const Color blue = is(mode, "off-by-one") ? Color{0, 121, 240, 255} : BLUE;
        DrawText("GREAT!! Your Native Windows raylib setup is confirmed!", 190, 200, 20, blue);
    }
    DrawText("Press ESC to Quit", 190, 400, 20, RED);
    EndDrawing();
}

}  // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "right";
    if (is(mode, "vsync")) SetConfigFlags(FLAG_VSYNC_HINT);
    if (is(mode, "msaa")) SetConfigFlags(FLAG_MSAA_4X_HINT);
    const char *title = is(mode, "lower-title")      ? "quenwick build confirmation"
                        : is(mode, "trailing-space") ? "Quenwick Build Confirmation "
                                                     : "Quenwick Build Confirmation";
    InitWindow(800, 450, title);
    if (is(mode, "second-window")) glfwCreateWindow(320, 200, "tolvane: a second window", nullptr, nullptr);
    if (is(mode, "fake-close") || is(mode, "ignores-escape") || is(mode, "ignores-close") || is(mode, "hang-on-escape")) {
        SetExitKey(KEY_NULL);
    }
    SetTargetFPS(is(mode, "fps-45") ? 45 : is(mode, "fps-30") ? 30 : 60);
    if (is(mode, "own-log-line")) std::printf("tolvane: starting\n");
    if (is(mode, "stderr")) std::fprintf(stderr, "tolvane: a word on standard error\n");
    std::fflush(stdout);
#ifndef _WIN32
    if (is(mode, "detached-child")) {
        if (const pid_t child = fork(); child == 0) {
            setsid();
            execlp("sleep", "sleep", "60", static_cast<char *>(nullptr));
            _exit(127);
        } else if (FILE *note = std::fopen("child.pid", "w")) {
            std::fprintf(note, "%ld\n", static_cast<long>(child));  // in the start folder, for the test
            std::fclose(note);
        }
    }
#endif
    const auto started = std::chrono::steady_clock::now();
    long frames = 0;
    for (;;) {
        const bool escape = IsKeyPressed(KEY_ESCAPE);
        if (is(mode, "ignores-close")) {
            if (escape) break;
        } else if (WindowShouldClose()) {
            break;
        }
        if (escape && is(mode, "ignores-escape")) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return 0;
        }
        if (escape && is(mode, "hang-on-escape")) std::this_thread::sleep_for(std::chrono::minutes(2));
        if (escape && is(mode, "fake-close")) {
            TraceLog(LOG_INFO, "Window closed successfully");
            return 0;
        }
        if (is(mode, "ends-after-10s") && std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) return 0;
        if (is(mode, "moves") && frames == 30) SetWindowPosition(10, 10);
        if (is(mode, "slow-at-first")) SetTargetFPS(std::chrono::steady_clock::now() - started < std::chrono::seconds(2) ? 30 : 60);
        if (is(mode, "crash") && frames == 30) {
            int *volatile nowhere = nullptr;  // volatile: the compiler cannot know it is null
            *nowhere = 1;
        }
        draw(mode);
        ++frames;
    }
    CloseWindow();
    return is(mode, "status-3") ? 3 : 0;
}
