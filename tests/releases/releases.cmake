# The program built against every raylib release archive listed in
# TOLVANE_RAYLIB_RELEASES_DIR/SHA256SUMS, each through the fetch path with no
# installed raylib, and driven with the same cases: the main build's screen,
# ESC and the close control, no display and OpenGL below 3.3, F12, and
# Ctrl+F12 as that release handles it. The Windows program is built against
# the releases in tolvane_windows_releases and run under Wine.
set(TOLVANE_RAYLIB_RELEASES_DIR "${PROJECT_SOURCE_DIR}/../shared/raylib"
    CACHE PATH "Folder of raylib release archives and their SHA256SUMS, for the release matrix")

# What Ctrl+F12 does in each release: records an animated GIF, or (6.0, which
# has no GIF recording) takes a screenshot. A release missing here fails.
set(tolvane_release_ctrl_f12 4.0.0=gif 4.2.0=gif 4.5.0=gif 5.0=gif 5.5=gif 6.0=screenshot)
set(tolvane_windows_releases 5.5 6.0)
# The cases of the window tests that every release must pass as well.
set(tolvane_release_window_cases
    "ByUser/Closing.*:Missing/WithoutGraphics.*:ConfirmationWindow.F12WritesNumberedScreenshotsOfTheScreen")

set(sums_file "${TOLVANE_RAYLIB_RELEASES_DIR}/SHA256SUMS")
if(NOT EXISTS "${sums_file}")
    set(reason "no raylib release archives at ${TOLVANE_RAYLIB_RELEASES_DIR} (no SHA256SUMS there); set TOLVANE_RAYLIB_RELEASES_DIR to such a folder to build and test every release")
    message(STATUS "Release matrix skipped: ${reason}")
    add_test(NAME releases.skipped COMMAND sh -c "echo \"release matrix skipped: $1\"; exit 77" sh "${reason}")
    set_tests_properties(releases.skipped PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 10 LABELS releases)
    return()
endif()

find_path(TOLVANE_GIF_INCLUDE_DIR gif_lib.h)
find_library(TOLVANE_GIF_LIBRARY gif)
if(NOT TOLVANE_GIF_INCLUDE_DIR OR NOT TOLVANE_GIF_LIBRARY)
    message(FATAL_ERROR "The release matrix reads GIF recordings with giflib, which is not installed "
                        "(Debian: libgif-dev); run scripts/bootstrap")
endif()
add_executable(tolvane_release_tests program.cpp releases/release_test.cpp)
target_include_directories(tolvane_release_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" "${TOLVANE_GIF_INCLUDE_DIR}")
target_link_libraries(tolvane_release_tests PRIVATE tolvane_xclient GTest::gtest "${TOLVANE_GIF_LIBRARY}")
target_compile_definitions(tolvane_release_tests PRIVATE
    "TOLVANE_PROGRAM_PATH=\"$<TARGET_FILE:tolvane>\"" "TOLVANE_REFERENCE_PROGRAM=\"$<TARGET_FILE:tolvane>\"")
tolvane_set_warnings(tolvane_release_tests)
add_dependencies(tolvane_release_tests tolvane)

find_program(TOLVANE_WINE NAMES wine64 wine)
find_program(TOLVANE_MINGW_GCC NAMES x86_64-w64-mingw32-gcc-posix)
if(TOLVANE_WINE AND TOLVANE_MINGW_GCC)
    set(releases_wine_state "${CMAKE_CURRENT_BINARY_DIR}/releases/wine-session.state")
    set(releases_wine_prefix "${CMAKE_CURRENT_BINARY_DIR}/releases/wineprefix")
    add_test(NAME releases.wine.start
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/wine-session" start "${releases_wine_state}" "${releases_wine_prefix}")
    add_test(NAME releases.wine.stop
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/wine-session" stop "${releases_wine_state}" "${releases_wine_prefix}")
    set_tests_properties(releases.wine.start PROPERTIES FIXTURES_SETUP releases-wine TIMEOUT 180 LABELS xserver)
    set_tests_properties(releases.wine.stop PROPERTIES FIXTURES_CLEANUP releases-wine TIMEOUT 60 LABELS xserver)
else()
    set(tolvane_windows_releases "")
    message(STATUS "Release matrix: no MinGW-w64 or Wine, so the Windows program is not built against each release; "
                   "run 'scripts/bootstrap windows'")
endif()

# Builds the program for one platform against one release, once per run, and
# drives it with every case.
function(_tolvane_add_release platform release archive sum)
    set(name "${platform}-${release}")
    set(work "${CMAKE_CURRENT_BINARY_DIR}/releases/${name}")
    set(ctrl_f12 "")
    foreach(entry IN LISTS tolvane_release_ctrl_f12)
        if(entry MATCHES "^(.*)=(.*)$" AND CMAKE_MATCH_1 STREQUAL release)
            set(ctrl_f12 "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    if(platform STREQUAL "windows")
        set(toolchain "${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake")
        set(fixtures "releases-wine;release-${name}")
        set(run_args "--xserver-state=${releases_wine_state}" "--program=${work}/build/tolvane.exe"
            "--launcher=${TOLVANE_WINE}" "--exit-limit-ms=4000" "--env=WINEPREFIX=${releases_wine_prefix}"
            "--env=WINEDEBUG=-all" "--env=WINEDLLOVERRIDES=mscoree,mshtml=")
    else()
        set(toolchain "")
        set(fixtures "xserver;release-${name}")
        set(run_args "--xserver-state=${TOLVANE_XSERVER_STATE}" "--program=${work}/build/tolvane")
    endif()
    add_test(NAME releases.${name}.build
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/releases/build-release" "${release}" "${archive}" "${sum}"
                "${PROJECT_SOURCE_DIR}" "${work}" ${toolchain})
    set_tests_properties(releases.${name}.build PROPERTIES FIXTURES_SETUP release-${name} TIMEOUT 900 LABELS releases)
    tolvane_add_window_tests(tolvane_window_tests releases.${name} "${fixtures}" releases 120 ${run_args}
        TEST_FILTER "${tolvane_release_window_cases}")
    tolvane_add_window_tests(tolvane_release_tests releases.${name} "${fixtures}" releases 120 ${run_args}
        ENVIRONMENT "TOLVANE_CTRL_F12=${ctrl_f12}")
endfunction()

file(STRINGS "${sums_file}" sum_lines)
foreach(line IN LISTS sum_lines)
    if(NOT line MATCHES "^([0-9A-Fa-f]+) [ *]?(raylib-(.+)\\.tar\\.[a-z0-9]+)$")
        message(FATAL_ERROR "${sums_file}: not a 'SHA256  raylib-RELEASE.tar.*' line: ${line}")
    endif()
    set(sum "${CMAKE_MATCH_1}")
    set(archive "${TOLVANE_RAYLIB_RELEASES_DIR}/${CMAKE_MATCH_2}")
    set(release "${CMAKE_MATCH_3}")
    _tolvane_add_release(linux "${release}" "${archive}" "${sum}")
    if(release IN_LIST tolvane_windows_releases)
        _tolvane_add_release(windows "${release}" "${archive}" "${sum}")
    endif()
endforeach()
message(STATUS "Release matrix: the program against every raylib release in ${sums_file}")

# A missing, truncated or wrongly summed archive fails its release's build,
# naming the release and the cause.
add_test(NAME releases.bad-input
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/releases/bad-input" "${PROJECT_SOURCE_DIR}" "${TOLVANE_RAYLIB_RELEASES_DIR}"
            "${CMAKE_CURRENT_BINARY_DIR}/releases/bad-input")
set_tests_properties(releases.bad-input PROPERTIES TIMEOUT 300 LABELS releases)
