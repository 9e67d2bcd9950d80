# Checks that every test docs/testing.md names in the first column of its
# tables of tests (headed "Tests") is one that ctest lists in BUILD_DIR, so
# that a renamed or removed test leaves no row behind. A cell may name a
# test, a prefix of tests (`linux.Rough`, `report.Causes/RunReport`), a glob
# (`build.*`, `releases.<platform>-<release>.*`), or continue the cell's first name with its last part
# (`linux.window.escape`, `.close`). Only the names under PREFIX are checked
# (all when it is empty), less those under EXCEPT: each build holds the docs
# to what it registers (the Windows tests are the cross build's).
#
#   cmake -DBUILD_DIR=... -DDOC=docs/testing.md [-DPREFIX=windows] [-DEXCEPT=windows;macos] -P check-doc-tests.cmake
cmake_minimum_required(VERSION 3.25)

function(fail text)
    message(FATAL_ERROR "check-doc-tests: FAILED: ${text}")
endfunction()

if(NOT DEFINED BUILD_DIR OR NOT DEFINED DOC)
    fail("usage: cmake -DBUILD_DIR=... -DDOC=... [-DPREFIX=...] [-DEXCEPT=...] -P check-doc-tests.cmake")
endif()

execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --show-only=json-v1
    WORKING_DIRECTORY "${BUILD_DIR}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    fail("ctest --show-only=json-v1 failed in ${BUILD_DIR}: ${errors}")
endif()
string(JSON count LENGTH "${listing}" tests)
math(EXPR last "${count} - 1")
set(registered "")
foreach(index RANGE ${last})
    string(JSON name GET "${listing}" tests ${index} name)
    list(APPEND registered "${name}")
endforeach()

# A group that could not be set up here (the release matrix and raylib's
# forms without the release archives) registers only PREFIX.skipped, which
# says why: its other names cannot be held to this build then.
foreach(name IN LISTS registered)
    if(name MATCHES "^([^.]+)\\.skipped$")
        list(APPEND EXCEPT "${CMAKE_MATCH_1}")
    endif()
endforeach()

# listed(NAME OUT_VAR): whether NAME is a test, a prefix of tests or a glob
# over them.
function(listed name out_var)
    string(REGEX REPLACE "<[^>]*>" "*" name "${name}")
    string(REGEX REPLACE "([][.+?^$()|\\\\])" "\\\\\\1" pattern "${name}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    set(found FALSE)
    foreach(test IN LISTS registered)
        if(test MATCHES "^${pattern}([./].*)?$")
            set(found TRUE)
            break()
        endif()
    endforeach()
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()

file(STRINGS "${DOC}" lines ENCODING UTF-8)
set(in_table FALSE)
set(line_number 0)
set(checked 0)
set(dead "")
foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line MATCHES "^\\| Tests \\|")
        set(in_table TRUE)
        continue()
    endif()
    if(NOT line MATCHES "^\\|")
        set(in_table FALSE)
        continue()
    endif()
    if(NOT in_table OR NOT line MATCHES "^\\|([^|]*)\\|")
        continue()
    endif()
    string(REGEX MATCHALL "`[^`]+`" words "${CMAKE_MATCH_1}")
    set(base "")
    foreach(word IN LISTS words)
        string(REGEX REPLACE "^`(.*)`$" "\\1" name "${word}")
        if(name MATCHES "^\\.")
            set(name "${base}${name}")
        elseif(base STREQUAL "")
            # Its last part may hold a version (opengl-3.0).
            string(REGEX REPLACE "\\.[A-Za-z][^.]*(\\.[0-9][^.]*)*$" "" base "${name}")
        endif()
        string(REGEX REPLACE "\\..*$" "" first "${name}")
        if((PREFIX AND NOT first STREQUAL PREFIX) OR first IN_LIST EXCEPT)
            continue()
        endif()
        math(EXPR checked "${checked} + 1")
        listed("${name}" found)
        if(NOT found)
            list(APPEND dead "${DOC}:${line_number}: ${name}")
        endif()
    endforeach()
endforeach()
if(dead)
    list(JOIN dead "\n  " text)
    fail("these tests are named in the docs, but ${BUILD_DIR} lists none of them:\n  ${text}")
endif()
if(checked EQUAL 0)
    fail("${DOC} names no test of ${BUILD_DIR} in a table headed Tests")
endif()
message(STATUS "the ${checked} tests ${DOC} names are all listed in ${BUILD_DIR}")
