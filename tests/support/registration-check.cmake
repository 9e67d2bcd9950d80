# Checks what a build registers with CTest: every test has a TIMEOUT and
# LABELS. Given a source tree instead, it configures and builds the Windows
# cross build again as a Windows host would register its tests
# (TOLVANE_TEST_HOST=Windows, no emulator) and checks each test's command
# too: a Windows host starts it with CreateProcess, so it must be a program
# (.exe) or CMake itself, never a script; and the tests it registers must be
# exactly the EXPECTED ones, so that registering nothing, or something new
# that no one asked for, cannot pass.
#
# Given DRIVER (the window driver, after the command it runs under), the
# window tests RUNS_BUILD_DIR (BUILD_DIR unless set) registers as
# RUNS_PREFIX.NAME must be the runs `tolvane-drive cases` lists, no more and
# no fewer: the driver compiles its table in, CMake reads the same file as
# text, and a row one of them reads otherwise would go unregistered.
#
#   cmake -DBUILD_DIR=... [-DDRIVER=... -DRUNS_PREFIX=...] -P registration-check.cmake
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DPREFIX_PATH=... -DEXPECTED=a;b
#         [-DDRIVER=... -DRUNS_PREFIX=... -DRUNS_BUILD_DIR=...] -P registration-check.cmake
cmake_minimum_required(VERSION 3.25)

function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "registration-check: FAILED: ${text}")
endfunction()

# fail_listing(WHAT NAME...): fails naming the tests, when there are any.
function(fail_listing what)
    if(ARGN)
        list(JOIN ARGN ", " names)
        fail("${what}: ${names}")
    endif()
endfunction()

# fail_unless_same(EXPECTED_VAR ACTUAL_VAR MISSING_WHAT UNEXPECTED_WHAT): fails
# naming what the one list has and the other lacks.
function(fail_unless_same expected_var actual_var missing_what unexpected_what)
    set(missing "${${expected_var}}")
    list(REMOVE_ITEM missing ${${actual_var}})
    set(unexpected "${${actual_var}}")
    list(REMOVE_ITEM unexpected ${${expected_var}})
    fail_listing("${missing_what}" ${missing})
    fail_listing("${unexpected_what}" ${unexpected})
endfunction()

# run(WHAT command...): runs a step, failing with its output.
function(run what)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        fail("${what} failed:\n${output}")
    endif()
endfunction()

set(windows_host FALSE)
if(DEFINED SOURCE_DIR)
    foreach(var IN ITEMS WORK_DIR TOOLCHAIN EXPECTED)
        if(NOT DEFINED ${var})
            fail("usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DPREFIX_PATH=... -DEXPECTED=... -P registration-check.cmake")
        endif()
    endforeach()
    set(windows_host TRUE)
    set(BUILD_DIR "${WORK_DIR}")
    run("configuring as a Windows host" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja
        "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DCMAKE_PREFIX_PATH=${PREFIX_PATH}"
        -DCMAKE_CROSSCOMPILING_EMULATOR= -DTOLVANE_TEST_HOST=Windows -DTOLVANE_BUILD_TESTS=ON)
    # ctest lists a test's command only once its program exists.
    run("building as a Windows host" "${CMAKE_COMMAND}" --build "${WORK_DIR}")
elseif(NOT DEFINED BUILD_DIR)
    fail("usage: cmake -DBUILD_DIR=... -P registration-check.cmake, or with -DSOURCE_DIR=... (see its head)")
endif()

# list_tests(DIR OUT_VAR): what ctest lists in DIR, as JSON.
function(list_tests dir out_var)
    execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --show-only=json-v1
        WORKING_DIRECTORY "${dir}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        fail("ctest --show-only=json-v1 failed in ${dir}: ${errors}")
    endif()
    set(${out_var} "${listing}" PARENT_SCOPE)
endfunction()

# check_runs(): the driver's runs against the window tests registered.
function(check_runs)
    execute_process(COMMAND ${DRIVER} cases OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        fail("tolvane-drive cases failed: ${errors}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${output}")
    set(runs "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "\t.*$" "" name "${line}")
        list(APPEND runs "${RUNS_PREFIX}.${name}")
    endforeach()
    if(NOT runs)
        fail("tolvane-drive cases lists no runs")
    endif()
    if(NOT DEFINED RUNS_BUILD_DIR)
        set(RUNS_BUILD_DIR "${BUILD_DIR}")
    endif()
    list_tests("${RUNS_BUILD_DIR}" listing)
    string(JSON count LENGTH "${listing}" tests)
    math(EXPR last "${count} - 1")
    set(registered "")
    foreach(index RANGE ${last})
        string(JSON name GET "${listing}" tests ${index} name)
        string(FIND "${name}" "${RUNS_PREFIX}." at)
        if(at EQUAL 0)
            list(APPEND registered "${name}")
        endif()
    endforeach()
    fail_unless_same(runs registered "${RUNS_BUILD_DIR} registers no test for these runs the driver lists"
        "${RUNS_BUILD_DIR} registers window tests the driver has no run for")
    list(LENGTH runs run_count)
    message(STATUS "${RUNS_BUILD_DIR} registers the ${run_count} runs the driver lists as ${RUNS_PREFIX}.NAME")
endfunction()

list_tests("${BUILD_DIR}" listing)
string(JSON count LENGTH "${listing}" tests)
if(count EQUAL 0)
    fail("${BUILD_DIR} registers no tests")
endif()
math(EXPR last "${count} - 1")
set(names "")
set(unbounded "")
set(not_runnable "")
foreach(index RANGE ${last})
    string(JSON name GET "${listing}" tests ${index} name)
    list(APPEND names "${name}")
    set(has_timeout FALSE)
    set(has_labels FALSE)
    string(JSON property_count ERROR_VARIABLE no_properties LENGTH "${listing}" tests ${index} properties)
    if(no_properties)
        set(property_count 0)
    endif()
    if(property_count GREATER 0)
        math(EXPR last_property "${property_count} - 1")
        foreach(property RANGE ${last_property})
            string(JSON key GET "${listing}" tests ${index} properties ${property} name)
            if(key STREQUAL "TIMEOUT")
                set(has_timeout TRUE)
            elseif(key STREQUAL "LABELS")
                set(has_labels TRUE)
            endif()
        endforeach()
    endif()
    if(NOT has_timeout OR NOT has_labels)
        list(APPEND unbounded "${name}")
    endif()
    if(windows_host)
        string(JSON program ERROR_VARIABLE no_command GET "${listing}" tests ${index} command 0)
        if(no_command)
            fail("${name} has no command that ctest can find")
        endif()
        get_filename_component(program_name "${program}" NAME)
        if(NOT program STREQUAL CMAKE_COMMAND AND NOT program_name MATCHES "\\.exe$")
            list(APPEND not_runnable "${name} (${program})")
        endif()
    endif()
endforeach()
fail_listing("these tests lack a TIMEOUT or LABELS (register them with tolvane_add_test)" ${unbounded})
fail_listing("a Windows host would start these tests through a command it cannot run" ${not_runnable})
if(DEFINED DRIVER)
    check_runs()
endif()
# long_path_args(DIR OUT_VAR): the line DIR's Windows tests register
# windows.window.f12-long-path with.
function(long_path_args dir out_var)
    file(STRINGS "${dir}/tests/windows-exe/CTestTestfile.cmake" line REGEX "add_test\\(\\[=\\[windows.window.f12-long-path\\]=\\]")
    if(NOT line)
        fail("${dir} registers no windows.window.f12-long-path")
    endif()
    set(${out_var} "${line}" PARENT_SCOPE)
endfunction()

# The long-path F12 case as the raylib found can do it: the prefix as
# given (scripts/bootstrap's, built with MAX_FILEPATH_LENGTH=4096) saves the
# screenshots; the same raylib with no record of how it was built (a
# package, as MSYS2's) has raylib's default of 256 on Windows, and the case
# expects raylib's cut.
if(windows_host)
    long_path_args("${WORK_DIR}" own)
    if(own MATCHES "--screenshots=cut")
        fail("against ${PREFIX_PATH} windows.window.f12-long-path expects raylib's cut, not the screenshots")
    endif()
    set(packaged "${WORK_DIR}-packaged")
    file(REMOVE_RECURSE "${packaged}")
    file(COPY "${PREFIX_PATH}/" DESTINATION "${packaged}/prefix" PATTERN ".stamp" EXCLUDE)
    run("configuring against a raylib found without its build's record" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}"
        -B "${packaged}/build" -G Ninja "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DCMAKE_PREFIX_PATH=${packaged}/prefix"
        -DTOLVANE_FETCH_RAYLIB=OFF -DCMAKE_CROSSCOMPILING_EMULATOR= -DTOLVANE_TEST_HOST=Windows -DTOLVANE_BUILD_TESTS=ON)
    long_path_args("${packaged}/build" packaged_args)
    if(NOT packaged_args MATCHES "--screenshots=cut")
        fail("against a raylib with MAX_FILEPATH_LENGTH 256 windows.window.f12-long-path expects screenshots it cannot save")
    endif()
    message(STATUS "windows.window.f12-long-path saves against ${PREFIX_PATH} and expects the cut against 256")
endif()
if(windows_host)
    fail_unless_same(EXPECTED names "a Windows host would not register"
        "a Windows host would register tests the cross build does not list for it")
    message(STATUS "a Windows host registers the ${count} tests expected, each a program or CMake")
else()
    message(STATUS "${BUILD_DIR} registers ${count} tests, each with a timeout and labels")
endif()
