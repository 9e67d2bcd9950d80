# Starts the program with its standard output redirected and judges how it
# ended, wherever CMake runs (Linux, Wine, Windows, macOS):
#
#   cmake -DEXPECT=fatal|fatal-or-window [-DSECONDS=N] -P tests/support/start-check.cmake -- COMMAND [ARGS...]
#
# fatal            it must fail as a user should see it fail when no window
#                  or OpenGL 3.3 context can be had: exit status 1, the line
#                  "FATAL: Failed to initialize Graphic Device" on standard
#                  output, and nothing there but the library's log lines.
#                  DISPLAY and WAYLAND_DISPLAY are removed for it.
# fatal-or-window  for a machine whose graphics are unknown (a hosted CI
#                  runner): either that failure, or still running after
#                  SECONDS (default 10) with the library's log showing the
#                  window open: "DISPLAY: Device initialized successfully"
#                  (InitWindow made the window and its context) and "TIMER:
#                  Target time per frame" (SetTargetFPS, after it returned),
#                  as every raylib release from 4.0 to 6.0 logs them. It is
#                  then ended and counted as a start; every other ending,
#                  a program hung before its window among them, is a fault.
#
# A pass says which of the two it saw, in a line of its own that a CI job's
# summary quotes: "start-check: branch: window" or "start-check: branch: fatal",
# the latter followed by the program's warnings and errors, which say why.
cmake_minimum_required(VERSION 3.25)

set(fatal_line "FATAL: Failed to initialize Graphic Device")
set(window_lines "^INFO: DISPLAY: Device initialized successfully" "^INFO: TIMER: Target time per frame: ")
if(NOT DEFINED SECONDS)
    set(SECONDS 10)
endif()

# The command is everything after "--".
set(command "")
set(in_command FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE 0 ${last})
    if(in_command)
        list(APPEND command "${CMAKE_ARGV${index}}")
    elseif(CMAKE_ARGV${index} STREQUAL "--")
        set(in_command TRUE)
    endif()
endforeach()
if(NOT command OR NOT EXPECT MATCHES "^(fatal|fatal-or-window)$")
    message(FATAL_ERROR "usage: cmake -DEXPECT=fatal|fatal-or-window [-DSECONDS=N] -P start-check.cmake -- COMMAND [ARGS...]")
endif()

list(JOIN command " " shown)
if(EXPECT STREQUAL "fatal")
    unset(ENV{DISPLAY})
    unset(ENV{WAYLAND_DISPLAY})
    message(STATUS "starting without a display: ${shown}")
else()
    message(STATUS "starting (a window, or the fatal line where there is no OpenGL 3.3): ${shown}")
endif()
# Nothing on standard input: the program reads none.
set(no_input "")
if(CMAKE_HOST_UNIX)
    set(no_input INPUT_FILE /dev/null)
endif()
execute_process(COMMAND ${command}
    ${no_input}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT ${SECONDS})

function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "standard output was:\n${output}\nstart-check: FAILED: ${text}")
endfunction()

if(status MATCHES "timeout")
    if(EXPECT STREQUAL "fatal")
        fail("still running after ${SECONDS} s: it opened a window, or hangs, where it should have failed")
    endif()
    string(REPLACE "\r" "" running_output "${output}")
    string(REPLACE "\n" ";" running_lines "${running_output}")
    foreach(pattern IN LISTS window_lines)
        set(found "${running_lines}")
        list(FILTER found INCLUDE REGEX "${pattern}")
        if(NOT found)
            fail("still running after ${SECONDS} s, but its log has no line /${pattern}/: it never opened its window, so it hangs before it")
        endif()
    endforeach()
    message(STATUS "still running after ${SECONDS} s with its window open (the library logged it): ended it; this counts as a start")
    message(STATUS "start-check: branch: window")
    return()
endif()

# A Windows program ends its lines with CR LF.
string(REPLACE "\r" "" output "${output}")
string(REGEX REPLACE "\n$" "" output "${output}")
if(NOT status STREQUAL "1")
    fail("it ended by itself with status '${status}', neither still running nor status 1")
endif()
if(output STREQUAL "")
    fail("nothing on standard output")
endif()
string(REPLACE "\n" ";" lines "${output}")
if(NOT fatal_line IN_LIST lines)
    fail("no line '${fatal_line}' on standard output")
endif()
set(other_lines "${lines}")
list(FILTER other_lines EXCLUDE REGEX "^(INFO|WARNING|ERROR|FATAL): ")
if(other_lines)
    fail("standard output holds more than log lines: ${other_lines}")
endif()
list(LENGTH lines line_count)
if(line_count LESS 2)
    fail("only the fatal line: the library's own log lines are missing")
endif()
message(STATUS "exit status 1 with the fatal line: no window or OpenGL 3.3 context here, and it said so")
message(STATUS "start-check: branch: fatal")
# Why there was no window, in the library's words, for the same summary.
set(reasons "${lines}")
list(FILTER reasons INCLUDE REGEX "^(WARNING|ERROR|FATAL): ")
foreach(reason IN LISTS reasons)
    message(STATUS "start-check: the program said: ${reason}")
endforeach()
