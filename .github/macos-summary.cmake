# Writes the macOS job's summary: what the job proves, and which way the
# program's start went there, quoted from the start check's lines in CTest's
# log (tests/support/start-check.cmake).
#
#   cmake -DLOG=build/macos/Testing/Temporary/LastTest.log -P .github/macos-summary.cmake
#
# Appends to the file GITHUB_STEP_SUMMARY names, as every step of a hosted job
# may. It fails only when it cannot write the summary: a missing log or start
# check is what the summary reports.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED LOG OR "$ENV{GITHUB_STEP_SUMMARY}" STREQUAL "")
    message(FATAL_ERROR "usage: GITHUB_STEP_SUMMARY=FILE cmake -DLOG=LASTTEST_LOG -P macos-summary.cmake")
endif()

set(said "")
if(EXISTS "${LOG}")
    file(STRINGS "${LOG}" said REGEX "start-check: ")
endif()
set(quoted "")
set(branch "")
foreach(line IN LISTS said)
    string(REGEX REPLACE "^.*(start-check: )" "\\1" line "${line}")
    string(APPEND quoted "    ${line}\n")
    if(line MATCHES "^start-check: branch: (window|fatal)$")
        set(branch "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^start-check: FAILED: ")
        set(branch "failed")
    endif()
endforeach()

if(branch STREQUAL "window")
    set(verdict "The start check took the **window** branch: the program was still running after 10 s with its window open, as the library logged it.")
elseif(branch STREQUAL "fatal")
    set(verdict "The start check took the **fatal** branch: this runner gave the program no window or OpenGL 3.3 context, and it ended with status 1 and the fatal line, as a user should see it fail. No window was shown.")
elseif(branch STREQUAL "failed")
    set(verdict "The start check **failed**: the program neither opened its window nor failed as it should.")
else()
    set(verdict "The start check **did not run** (no start-check line in `${LOG}`): the build or CTest stopped before it.")
endif()
if(quoted STREQUAL "")
    set(quoted "    (nothing)\n")
endif()

file(APPEND "$ENV{GITHUB_STEP_SUMMARY}" "## macOS: what this job proves

The `macos` presets configure with this runner's CMake, Apple clang builds and
links the program against raylib, and `macos.start` starts it. There is no
window driver for macOS: no pixel, key or close control of the window is
checked here.

${verdict}

The start check's lines in CTest's log:

${quoted}
")
message(STATUS "macos-summary: ${verdict}")
