# Tests of the cross-built Windows program that need no X client of their
# own: its PE headers, imports and resources, and starting it under the
# emulator.
find_program(TOLVANE_OBJDUMP NAMES ${CMAKE_C_COMPILER_TARGET}-objdump x86_64-w64-mingw32-objdump objdump REQUIRED)

add_test(NAME windows.pe
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/pe-check" "${TOLVANE_OBJDUMP}" "${CMAKE_RC_COMPILER}" "${PROJECT_VERSION}"
            "$<TARGET_FILE:tolvane>")
set_tests_properties(windows.pe PROPERTIES TIMEOUT 30 LABELS windows)

# Under the emulator and with no display: the program's own failure path, and
# its log lines reaching standard output, with no X server needed. The window
# itself is tested under Wine by the Linux build's window tests.
if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME windows.start-without-display
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/start-without-display"
                ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:tolvane>")
    set_tests_properties(windows.start-without-display PROPERTIES
        TIMEOUT 120 LABELS windows
        ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endif()
