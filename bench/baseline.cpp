// The bare library window tolvane is measured against: same size and frame
// rate target, a title of its own, and a frame that only clears.
#include "raylib.h"

int main()
{
    InitWindow(800, 450, "tolvane benchmark baseline");
    SetTargetFPS(60);
    while (!WindowShouldClose()) {
        BeginDrawing();
        ClearBackground(RAYWHITE);
        EndDrawing();
    }
    CloseWindow();
    return 0;
}
