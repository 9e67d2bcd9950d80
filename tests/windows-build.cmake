# Tests of a Windows program that need no X client of their own: its PE
# headers and imports, and how it starts. Both are CMake scripts, so a native
# Windows build (Visual Studio, clang-cl, MSYS2) runs them with nothing but
# CMake; the window itself is tested under Wine by the Linux build's window
# tests.
set(TOLVANE_PE_EXTRA_DLLS "" CACHE STRING
    "DLLs tolvane.exe may import besides Windows' own, for a build against a shared raylib")
add_test(NAME windows.pe
    COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:tolvane>" "-DEXTRA_DLLS=${TOLVANE_PE_EXTRA_DLLS}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/pe-check.cmake")
set_tests_properties(windows.pe PROPERTIES TIMEOUT 30 LABELS windows)

# Its manifest and version resource, read back by the resource compiler of a
# GNU toolchain (windres); an MSVC build has none that reads them back.
if(CMAKE_RC_COMPILER MATCHES "windres")
    add_test(NAME windows.resources
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/resource-check" "${CMAKE_RC_COMPILER}" "${PROJECT_VERSION}"
                "$<TARGET_FILE:tolvane>")
    set_tests_properties(windows.resources PROPERTIES TIMEOUT 30 LABELS windows)
endif()

if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Under the emulator and with no display: the program's own failure path,
    # and its log lines reaching standard output, with no X server needed.
    add_test(NAME windows.start-without-display
        COMMAND "${CMAKE_COMMAND}" -DEXPECT=fatal -P "${CMAKE_CURRENT_SOURCE_DIR}/start-check.cmake"
                -- ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:tolvane>")
    set_tests_properties(windows.start-without-display PROPERTIES
        TIMEOUT 120 LABELS windows
        ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
else()
    # On Windows itself, whose graphics are unknown here: a hosted CI runner
    # has no GPU, so no OpenGL 3.3, and the program must fail with the fatal
    # line; a machine with one opens the window, which counts as a start.
    add_test(NAME windows.start
        COMMAND "${CMAKE_COMMAND}" -DEXPECT=fatal-or-window -P "${CMAKE_CURRENT_SOURCE_DIR}/start-check.cmake"
                -- "$<TARGET_FILE:tolvane>")
    set_tests_properties(windows.start PROPERTIES TIMEOUT 60 LABELS windows)
endif()

# cmake --install of this build: the .exe, the licence and the notices of
# what it carries (raylib, GLFW, the MinGW-w64 runtimes), nothing else.
add_test(NAME windows.install
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/build-check" install "${PROJECT_SOURCE_DIR}"
            "${CMAKE_CURRENT_BINARY_DIR}/build-checks/install" "${PROJECT_SOURCE_DIR}/.deps" "${PROJECT_BINARY_DIR}")
set_tests_properties(windows.install PROPERTIES TIMEOUT 120 LABELS windows SKIP_RETURN_CODE 77)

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
