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

# tolvane_add_window_case(PREFIX NAME CASE PROGRAM p LABELS label... [DRIVER d]
#     [TIMEOUT s] [RUNNER cmd...] [FIXTURES f...] [ENVIRONMENT var=value...] [ARGS arg...]):
# one case of the window driver's table (tools/drive/core/cases.cpp) against
# PROGRAM, as PREFIX.window.NAME. RUNNER is what the driver runs under (the
# X server's wrapper); ARGS go to the case. Windows of parallel tests would
# cover each other, and keys go to the focused window: each runs alone.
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
        COMMAND ${arg_RUNNER} "${arg_DRIVER}" case ${test_case} "--program=${arg_PROGRAM}" ${reference} ${arg_ARGS}
        TIMEOUT ${arg_TIMEOUT} LABELS ${arg_LABELS} RUN_SERIAL ${optional})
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
