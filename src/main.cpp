// tolvane: opens one fixed window and draws the build confirmation screen
// until ESC or the window's close control ends it.
#include "raylib.h"

int main(int /*argc*/, char ** /*argv*/)
{
    InitWindow(800, 450, "Quenwick Build Confirmation");

    // raylib up to 4.x ends the process inside InitWindow when it cannot open
    // the window or its OpenGL context; later releases log a warning and
    // return. Keep the old contract (status 1, one fatal line) everywhere
    // instead of running the frame loop without a window.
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
