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

# Which compilers the toolchain file picks when they are named as other
# distributions name them (configured and built afresh, without the emulator).
add_test(NAME windows.toolchain-names
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/mingw-toolchain-check" "${PROJECT_SOURCE_DIR}"
            "${CMAKE_CURRENT_BINARY_DIR}/toolchain-names" "${CMAKE_PREFIX_PATH}" "${CMAKE_COMMAND}"
            "${CMAKE_MAKE_PROGRAM}" "${CMAKE_C_COMPILER}" "${CMAKE_CXX_COMPILER}" "${CMAKE_RC_COMPILER}")
set_tests_properties(windows.toolchain-names PROPERTIES TIMEOUT 300 LABELS windows)

# cl and clang-cl get the MSVC-style entry point and warning options on every
# CMake version the project accepts; the GNU-style drivers do not.
add_test(NAME windows.msvc-frontend
    COMMAND "${CMAKE_COMMAND}" "-DTOLVANE_CMAKE_DIR=${PROJECT_SOURCE_DIR}/cmake"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/msvc-frontend-check.cmake")
set_tests_properties(windows.msvc-frontend PROPERTIES TIMEOUT 30 LABELS windows)
