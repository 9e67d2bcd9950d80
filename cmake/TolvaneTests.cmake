# How the project's tests are registered. Every test goes through
# tolvane_add_test, or tolvane_add_gtest_program for the cases of a
# GoogleTest program: each requires a TIMEOUT and LABELS, so that no test can
# hang a run or escape `ctest -L`; tolvane_add_test records each name for the checks
# of what a host registers (tests/support/registration-check.cmake).
include_guard(GLOBAL)

# The scripts the tests run programs through (tools/): a private Xvfb, a
# command on one, a Wine session, a Windows program in it.
set(TOLVANE_XSERVER "${PROJECT_SOURCE_DIR}/tools/xserver/xserver")
set(TOLVANE_ON_XSERVER "${PROJECT_SOURCE_DIR}/tools/xserver/on-xserver")
set(TOLVANE_WINE_SESSION "${PROJECT_SOURCE_DIR}/tools/wine/wine-session")
set(TOLVANE_WINE_RUN "${PROJECT_SOURCE_DIR}/tools/wine/wine-run")

# tolvane_add_test(NAME COMMAND cmd... TIMEOUT s LABELS label...
#     [RUN_SERIAL] [COST n] [SKIP_RETURN_CODE n] [ENVIRONMENT var=value...]
#     [FIXTURES_SETUP f] [FIXTURES_CLEANUP f] [FIXTURES_REQUIRED f...]
#     [PASS_REGULAR_EXPRESSION re] [FAIL_REGULAR_EXPRESSION re])
function(tolvane_add_test name)
    set(single TIMEOUT COST SKIP_RETURN_CODE FIXTURES_SETUP FIXTURES_CLEANUP PASS_REGULAR_EXPRESSION
        FAIL_REGULAR_EXPRESSION)
    set(multi COMMAND LABELS ENVIRONMENT FIXTURES_REQUIRED)
    cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "${single}" "${multi}")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "tolvane_add_test(${name}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_COMMAND OR NOT arg_TIMEOUT OR NOT arg_LABELS)
        message(FATAL_ERROR "tolvane_add_test(${name}): COMMAND, TIMEOUT and LABELS are required")
    endif()
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    # One property at a time: a list value (ENVIRONMENT, LABELS) would be
    # split into keys and values in one call.
    foreach(key IN LISTS single multi)
        if(DEFINED arg_${key} AND NOT key STREQUAL "COMMAND")
            set_tests_properties(${name} PROPERTIES ${key} "${arg_${key}}")
        endif()
    endforeach()
    if(arg_RUN_SERIAL)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    set_property(GLOBAL APPEND PROPERTY TOLVANE_TESTS "${name}")
    set_property(GLOBAL PROPERTY "TOLVANE_TEST_LABELS_${name}" "${arg_LABELS}")
endfunction()

# tolvane_test_properties(NAME... PROPERTIES key value...): more properties
# of tests registered above; a name that is not one fails the configure, so
# that a renamed case cannot leave its properties behind unnoticed.
function(tolvane_test_properties)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PROPERTIES")
    get_property(registered GLOBAL PROPERTY TOLVANE_TESTS)
    foreach(name IN LISTS arg_UNPARSED_ARGUMENTS)
        if(NOT name IN_LIST registered)
            message(FATAL_ERROR "tolvane_test_properties: no test ${name} is registered")
        endif()
    endforeach()
    set_tests_properties(${arg_UNPARSED_ARGUMENTS} PROPERTIES ${arg_PROPERTIES})
endfunction()

# tolvane_registered_tests(OUT_VAR [WITHOUT_LABEL label]): the tests
# registered so far, in order; WITHOUT_LABEL leaves out those that carry it.
function(tolvane_registered_tests out_var)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "WITHOUT_LABEL" "")
    get_property(registered GLOBAL PROPERTY TOLVANE_TESTS)
    set(kept "")
    foreach(name IN LISTS registered)
        get_property(labels GLOBAL PROPERTY "TOLVANE_TEST_LABELS_${name}")
        if(NOT arg_WITHOUT_LABEL OR NOT arg_WITHOUT_LABEL IN_LIST labels)
            list(APPEND kept "${name}")
        endif()
    endforeach()
    set(${out_var} "${kept}" PARENT_SCOPE)
endfunction()

# tolvane_add_skipped_test(PREFIX LABEL WHAT REASON): PREFIX.skipped, a test
# that skips saying why WHAT could not be set up here, said at configure too.
function(tolvane_add_skipped_test prefix label what reason)
    message(STATUS "${what} skipped: ${reason}")
    tolvane_add_test(${prefix}.skipped COMMAND sh -c "echo \"$1 skipped: $2\"; exit 77" sh "${what}" "${reason}"
        SKIP_RETURN_CODE 77 TIMEOUT 10 LABELS ${label})
endfunction()

# tolvane_add_script_cases(PREFIX SCRIPT TIMEOUT s LABELS label... [ARGS arg...]
#     [FIXTURES_REQUIRED f...]): one test PREFIX.CASE for each case of a test
# script, SCRIPT CASE ARGS...; the script's cases are its functions named
# case_CASE (tests/lib/test_helper.bash runs them), read from the script
# itself, so the list is written once. A case that skips exits with 77.
function(tolvane_add_script_cases prefix script)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "LABELS;ARGS;FIXTURES_REQUIRED")
    file(STRINGS "${script}" lines REGEX "^case_[a-z0-9.-]+\\(\\)")
    if(NOT lines)
        message(FATAL_ERROR "${script} defines no case_NAME() functions")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${script}")
    set(optional "")
    if(arg_FIXTURES_REQUIRED)
        set(optional FIXTURES_REQUIRED ${arg_FIXTURES_REQUIRED})
    endif()
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^case_([a-z0-9.-]+)\\(\\).*$" "\\1" case_name "${line}")
        tolvane_add_test(${prefix}.${case_name} COMMAND "${script}" ${case_name} ${arg_ARGS}
            TIMEOUT ${arg_TIMEOUT} LABELS ${arg_LABELS} SKIP_RETURN_CODE 77 ${optional})
    endforeach()
endfunction()

# tolvane_add_gtest_program(TARGET PREFIX TIMEOUT s LABELS label... [RUN_SERIAL]
#     [FIXTURES f...] [ENVIRONMENT var=value] [TEST_FILTER filter] [EXTRA_ARGS arg...]):
# the cases of a GoogleTest program as tests PREFIX.Suite.Case, listed when
# CTest starts (the program must be built first).
function(tolvane_add_gtest_program target prefix)
    cmake_parse_arguments(PARSE_ARGV 2 arg "RUN_SERIAL" "TIMEOUT;ENVIRONMENT;TEST_FILTER" "LABELS;FIXTURES;EXTRA_ARGS")
    if(NOT arg_TIMEOUT OR NOT arg_LABELS)
        message(FATAL_ERROR "tolvane_add_gtest_program(${target} ${prefix}): TIMEOUT and LABELS are required")
    endif()
    set(optional "")
    if(DEFINED arg_TEST_FILTER)
        list(APPEND optional TEST_FILTER "${arg_TEST_FILTER}")
    endif()
    set(properties TIMEOUT ${arg_TIMEOUT} LABELS ${arg_LABELS})
    if(arg_RUN_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    if(DEFINED arg_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    string(MAKE_C_IDENTIFIER "${target}_${prefix}" test_list)
    gtest_discover_tests(${target}
        TEST_PREFIX "${prefix}."
        TEST_LIST ${test_list}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        ${optional}
        PROPERTIES ${properties}
        EXTRA_ARGS ${arg_EXTRA_ARGS})
    # gtest_discover_tests cannot carry a list of fixtures in PROPERTIES, so
    # a script run right after the discovered tests are added sets them.
    if(arg_FIXTURES)
        set(fixtures_script "${CMAKE_CURRENT_BINARY_DIR}/${test_list}_fixtures.cmake")
        file(WRITE "${fixtures_script}" "if(${test_list})\n  set_tests_properties(\${${test_list}} PROPERTIES "
                                        "FIXTURES_REQUIRED \"${arg_FIXTURES}\")\nendif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${fixtures_script}")
    endif()
endfunction()

# tolvane_add_server_fixture(NAME FIXTURE COMMAND script TIMEOUT s START_ARGS arg...
#     STOP_ARGS arg... [LABELS label...]): NAME.start (script start START_ARGS)
# and NAME.stop (script stop STOP_ARGS) as the setup and cleanup of FIXTURE,
# a server the tests that require it share: the stop runs even when those
# tests failed. Both are labelled xserver, and LABELS.
function(tolvane_add_server_fixture name fixture)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "COMMAND;START_ARGS;STOP_ARGS;LABELS")
    tolvane_add_test(${name}.start COMMAND ${arg_COMMAND} start ${arg_START_ARGS}
        FIXTURES_SETUP ${fixture} TIMEOUT ${arg_TIMEOUT} LABELS xserver ${arg_LABELS})
    tolvane_add_test(${name}.stop COMMAND ${arg_COMMAND} stop ${arg_STOP_ARGS}
        FIXTURES_CLEANUP ${fixture} TIMEOUT ${arg_TIMEOUT} LABELS xserver ${arg_LABELS})
endfunction()

# The window driver's cases and the runs of them the tests register, one row
# a line (tools/drive/core/cases.def): the driver compiles the table in, and
# tolvane_add_window_runs reads it here, so that every name, start folder and
# argument is written there alone.
set(TOLVANE_DRIVE_CASES "${PROJECT_SOURCE_DIR}/tools/drive/core/cases.def")
# Mesa capped at OpenGL 3.0, below the 3.3 the program asks for: the
# environment of every test that forces that failure, on each platform.
set(TOLVANE_OPENGL_3_0_ENV "MESA_GL_VERSION_OVERRIDE=3.0" "MESA_GLSL_VERSION_OVERRIDE=130")

# tolvane_add_window_case(PREFIX NAME CASE PROGRAM p LABELS label... [DRIVER d]
#     [TIMEOUT s] [RUNNER cmd...] [FIXTURES f...] [ENVIRONMENT var=value...] [ARGS arg...]):
# the run NAME (of CASE) of the window driver's table against PROGRAM, as
# PREFIX.window.NAME. RUNNER is what the driver runs under (the X server's
# wrapper); ARGS go to the case. Windows of parallel tests would cover each
# other, and keys go to the focused window: each runs alone.
function(tolvane_add_window_case prefix name test_case)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "PROGRAM;DRIVER;TIMEOUT" "LABELS;RUNNER;FIXTURES;ENVIRONMENT;ARGS")
    if(NOT arg_DRIVER)
        set(arg_DRIVER "$<TARGET_FILE:tolvane-drive>")
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    set(reference "")
    if(NOT test_case STREQUAL "fails")
        set(reference "--reference=${TOLVANE_REFERENCE_SCREEN}")
    endif()
    set(optional "")
    if(arg_FIXTURES)
        list(APPEND optional FIXTURES_REQUIRED ${arg_FIXTURES})
    endif()
    if(arg_ENVIRONMENT)
        list(APPEND optional ENVIRONMENT ${arg_ENVIRONMENT})
    endif()
    tolvane_add_test(${prefix}.window.${name}
        COMMAND ${arg_RUNNER} "${arg_DRIVER}" case ${name} "--program=${arg_PROGRAM}" ${reference} ${arg_ARGS}
        TIMEOUT ${arg_TIMEOUT} LABELS ${arg_LABELS} RUN_SERIAL ${optional})
endfunction()

# tolvane_window_runs(DESKTOP OUT_VAR): the runs of the driver's table for
# DESKTOP (x11 or win32), in its order, each NAME|CASE|PATH_BYTES (its
# --path-bytes=, 0 when it has none). A case that has no
# run there, or a row this cannot read, fails the configure: the table would
# say more than the tests register.
function(tolvane_window_runs desktop out_var)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TOLVANE_DRIVE_CASES}")
    file(STRINGS "${TOLVANE_DRIVE_CASES}" rows REGEX "^DRIVE_" ENCODING UTF-8)
    set(cases "")
    set(run_cases "")
    set(runs "")
    foreach(row IN LISTS rows)
        if(row MATCHES "^DRIVE_CASE\\(\"([a-z0-9.-]+)\", \".*\", [a-z0-9_]+\\)$")
            list(APPEND cases "${CMAKE_MATCH_1}")
        elseif(row MATCHES "^DRIVE_RUN\\(\"([a-z0-9.-]+)\", (all|x11|win32), \"([a-z0-9.-]+)\"(, .*)?\\)$")
            if(CMAKE_MATCH_2 STREQUAL "all" OR CMAKE_MATCH_2 STREQUAL desktop)
                set(run "${CMAKE_MATCH_1}|${CMAKE_MATCH_3}")
                list(APPEND run_cases "${CMAKE_MATCH_3}")
                set(path_bytes 0)
                if(CMAKE_MATCH_4 MATCHES "\"--path-bytes=([0-9]+)\"")
                    set(path_bytes "${CMAKE_MATCH_1}")
                endif()
                list(APPEND runs "${run}|${path_bytes}")
            endif()
        else()
            message(FATAL_ERROR "${TOLVANE_DRIVE_CASES}: not a row of one line as the table's head gives it: ${row}")
        endif()
    endforeach()
    foreach(test_case IN LISTS cases)
        if(NOT test_case IN_LIST run_cases)
            message(FATAL_ERROR "${TOLVANE_DRIVE_CASES}: the case ${test_case} has no run on ${desktop}: "
                                "add a DRIVE_RUN row")
        endif()
    endforeach()
    set(${out_var} "${runs}" PARENT_SCOPE)
endfunction()

# tolvane_add_window_runs(PREFIX DESKTOP PROGRAM p LABELS label... [DRIVER d]
#     [CTRL_F12 gif|screenshot] [SHARED option...] [OWN var_prefix]): every run
# of the driver's table for DESKTOP as PREFIX.window.NAME
# (tolvane_add_window_case), the ctrl-f12 case told what the release does.
# SHARED (tolvane_add_window_case's RUNNER, FIXTURES, ENVIRONMENT, ARGS) go
# to each run, but where the caller has set var_prefixNAME, that run gets its
# options instead, and SKIP there leaves it out. Such a setting of a run the
# table does not have fails the configure: a renamed run would lose it. An
# f12 run whose start folder is longer than the raylib in use saves into
# (TOLVANE_RAYLIB_CAPTURE_FOLDER_BYTES, cmake/TolvaneRaylibPaths.cmake) is
# told to expect raylib's cut (--screenshots=cut) rather than screenshots.
function(tolvane_add_window_runs prefix desktop)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PROGRAM;DRIVER;CTRL_F12;OWN" "LABELS;SHARED")
    tolvane_window_runs(${desktop} runs)
    set(driver "")
    if(arg_DRIVER)
        set(driver DRIVER "${arg_DRIVER}")
    endif()
    set(names "")
    foreach(run IN LISTS runs)
        string(REPLACE "|" ";" run "${run}")
        list(GET run 0 name)
        list(GET run 1 test_case)
        list(GET run 2 path_bytes)
        list(APPEND names "${name}")
        set(options ${arg_SHARED})
        if(arg_OWN AND DEFINED ${arg_OWN}${name})
            set(options ${${arg_OWN}${name}})
        endif()
        if(options STREQUAL "SKIP")
            continue()
        endif()
        if(test_case STREQUAL "ctrl-f12")
            list(APPEND options ARGS "--ctrl-f12=${arg_CTRL_F12}")
        endif()
        if(test_case STREQUAL "f12" AND path_bytes GREATER TOLVANE_RAYLIB_CAPTURE_FOLDER_BYTES)
            list(APPEND options ARGS "--screenshots=cut")
        endif()
        tolvane_add_window_case(${prefix} ${name} ${test_case} PROGRAM "${arg_PROGRAM}" ${driver}
            LABELS ${arg_LABELS} ${options})
    endforeach()
    if(arg_OWN)
        get_cmake_property(variables VARIABLES)
        foreach(variable IN LISTS variables)
            string(FIND "${variable}" "${arg_OWN}" at)
            if(at EQUAL 0)
                string(LENGTH "${arg_OWN}" length)
                string(SUBSTRING "${variable}" ${length} -1 name)
                if(NOT name IN_LIST names)
                    message(FATAL_ERROR "${variable}: ${desktop} has no run ${name} in ${TOLVANE_DRIVE_CASES}")
                endif()
            endif()
        endforeach()
    endif()
endfunction()

# What Ctrl+F12 does in raylib RELEASE (gif or screenshot), from
# TOLVANE_RAYLIB_CTRL_F12: the entry of that release, else with NEAREST the
# entry of the newest release before it; empty when there is none.
function(tolvane_ctrl_f12_of release out_var)
    cmake_parse_arguments(PARSE_ARGV 2 arg "NEAREST" "" "")
    set(found "")
    set(found_release "")
    foreach(entry IN LISTS TOLVANE_RAYLIB_CTRL_F12)
        string(REGEX MATCH "^(.*)=(.*)$" entry "${entry}")
        if(CMAKE_MATCH_1 VERSION_EQUAL release
                OR (arg_NEAREST AND CMAKE_MATCH_1 VERSION_LESS release AND CMAKE_MATCH_1 VERSION_GREATER found_release))
            set(found "${CMAKE_MATCH_2}")
            set(found_release "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out_var} "${found}" PARENT_SCOPE)
endfunction()
