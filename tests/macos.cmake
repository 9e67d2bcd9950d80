# Tests of the macOS program: it has no X server and the tests' X client does
# not run there, so only how it starts, which needs nothing but CMake. A
# machine with a desktop session opens the window (counted as a start after
# a few seconds); one without OpenGL 3.3 must fail with the fatal line.
add_test(NAME macos.start
    COMMAND "${CMAKE_COMMAND}" -DEXPECT=fatal-or-window -P "${CMAKE_CURRENT_SOURCE_DIR}/start-check.cmake"
            -- "$<TARGET_FILE:tolvane>")
set_tests_properties(macos.start PROPERTIES TIMEOUT 60 LABELS macos)
