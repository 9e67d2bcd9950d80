find_package(X11 REQUIRED COMPONENTS Xtst Xdamage)
find_package(PNG REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)

if(NOT X11_Xtst_FOUND OR NOT X11_Xdamage_FOUND)
    message(FATAL_ERROR "The tests need libXtst and libXdamage (Debian: libxtst-dev, libxdamage-dev); run scripts/bootstrap")
endif()

# The tests' own X client: it finds, reads and drives the program's window.
add_library(tolvane_xclient STATIC xclient.cpp)
target_compile_features(tolvane_xclient PUBLIC cxx_std_20)
target_link_libraries(tolvane_xclient PUBLIC X11::X11 X11::Xtst X11::Xdamage PNG::PNG)
tolvane_set_warnings(tolvane_xclient)

add_executable(tolvane_window_tests program.cpp window_test.cpp)
target_link_libraries(tolvane_window_tests PRIVATE tolvane_xclient GTest::gtest)
target_compile_definitions(tolvane_window_tests PRIVATE "TOLVANE_PROGRAM_PATH=\"$<TARGET_FILE:tolvane>\"")
tolvane_set_warnings(tolvane_window_tests)
add_dependencies(tolvane_window_tests tolvane)

add_executable(tolvane_reliability_tests program.cpp reliability_test.cpp)
target_link_libraries(tolvane_reliability_tests PRIVATE tolvane_xclient GTest::gtest)
target_compile_definitions(tolvane_reliability_tests PRIVATE "TOLVANE_PROGRAM_PATH=\"$<TARGET_FILE:tolvane>\"")
tolvane_set_warnings(tolvane_reliability_tests)
add_dependencies(tolvane_reliability_tests tolvane)

# The same X client as a command, for scripts/run and the benchmarks.
add_executable(tolvane-xdrive xdrive.cpp)
target_link_libraries(tolvane-xdrive PRIVATE tolvane_xclient)
tolvane_set_warnings(tolvane-xdrive)

# One private X server for the whole run, stopped even when tests fail.
set(TOLVANE_XSERVER_STATE "${CMAKE_CURRENT_BINARY_DIR}/xserver.state")
add_test(NAME xserver.start COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/xserver" start "${TOLVANE_XSERVER_STATE}")
add_test(NAME xserver.stop COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/xserver" stop "${TOLVANE_XSERVER_STATE}")
set_tests_properties(xserver.start PROPERTIES FIXTURES_SETUP xserver TIMEOUT 30 LABELS xserver)
set_tests_properties(xserver.stop PROPERTIES FIXTURES_CLEANUP xserver TIMEOUT 30 LABELS xserver)

# Registers the cases of a GoogleTest program that drives a window as CTest
# tests. Windows of parallel tests would cover each other on the one screen,
# so these take turns. The extra arguments go to every case; optional
# TEST_FILTER picks the cases, ENVIRONMENT sets one variable for them.
function(tolvane_add_window_tests target prefix fixture label timeout)
    cmake_parse_arguments(PARSE_ARGV 5 arg "" "TEST_FILTER;ENVIRONMENT" "")
    set(optional)
    if(DEFINED arg_TEST_FILTER)
        list(APPEND optional TEST_FILTER "${arg_TEST_FILTER}")
    endif()
    set(environment)
    if(DEFINED arg_ENVIRONMENT)
        set(environment ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    # gtest_discover_tests cannot carry a list of fixtures in PROPERTIES, so
    # a script run right after the discovered tests are added sets them.
    string(MAKE_C_IDENTIFIER "${target}_${prefix}" test_list)
    gtest_discover_tests(${target}
        TEST_PREFIX "${prefix}."
        TEST_LIST ${test_list}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        ${optional}
        PROPERTIES
            RESOURCE_LOCK xdisplay
            TIMEOUT ${timeout}
            LABELS ${label}
            ${environment}
        EXTRA_ARGS ${arg_UNPARSED_ARGUMENTS})
    set(fixtures_script "${CMAKE_CURRENT_BINARY_DIR}/${test_list}_fixtures.cmake")
    file(WRITE "${fixtures_script}"
        "if(${test_list})\n  set_tests_properties(\${${test_list}} PROPERTIES FIXTURES_REQUIRED \"${fixture}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${fixtures_script}")
endfunction()

tolvane_add_window_tests(tolvane_window_tests linux xserver window 60 "--xserver-state=${TOLVANE_XSERVER_STATE}")
tolvane_add_window_tests(tolvane_reliability_tests linux xserver reliability 120
    "--xserver-state=${TOLVANE_XSERVER_STATE}")

# Each way of finding raylib, configured and built afresh in a folder of its own.
set(TOLVANE_DEPS_DIR "${PROJECT_SOURCE_DIR}/.deps" CACHE PATH "Where scripts/bootstrap put its prefixes")
foreach(check IN ITEMS pkgconfig shared fetch fetch-bad-checksum not-found install)
    add_test(NAME build.${check}
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/build-check" ${check} "${PROJECT_SOURCE_DIR}"
                "${CMAKE_CURRENT_BINARY_DIR}/build-checks/${check}" "${TOLVANE_DEPS_DIR}" "${PROJECT_BINARY_DIR}")
    set_tests_properties(build.${check} PROPERTIES TIMEOUT 600 LABELS build SKIP_RETURN_CODE 77)
endforeach()

# The same window tests for the Windows build, run under Wine, whenever that
# build is configured beside this one (scripts/test configures both).
set(TOLVANE_WINDOWS_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/windows"
    CACHE PATH "The Windows cross build whose program the window tests also run under Wine")
if(EXISTS "${TOLVANE_WINDOWS_BUILD_DIR}/CMakeCache.txt")
    find_program(TOLVANE_WINE NAMES wine64 wine)
    if(NOT TOLVANE_WINE)
        message(FATAL_ERROR "The Windows build in ${TOLVANE_WINDOWS_BUILD_DIR} is tested under Wine, "
                            "which is not installed: run 'scripts/bootstrap windows'")
    endif()
    message(STATUS "Window tests also run ${TOLVANE_WINDOWS_BUILD_DIR}/tolvane.exe under ${TOLVANE_WINE}")
    set(wine_state "${CMAKE_CURRENT_BINARY_DIR}/wine-session.state")
    set(wine_prefix "${TOLVANE_WINDOWS_BUILD_DIR}/wineprefix")
    add_test(NAME windows.session.start
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/wine-session" start "${wine_state}" "${wine_prefix}")
    add_test(NAME windows.session.stop
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/wine-session" stop "${wine_state}" "${wine_prefix}")
    set_tests_properties(windows.session.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180 LABELS xserver)
    set_tests_properties(windows.session.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60 LABELS xserver)

    tolvane_add_window_tests(tolvane_window_tests windows wine window 120
        "--xserver-state=${wine_state}"
        "--program=${TOLVANE_WINDOWS_BUILD_DIR}/tolvane.exe"
        "--launcher=${TOLVANE_WINE}"
        # Wine takes about 2 s to tear the window's OpenGL context down.
        "--exit-limit-ms=4000"
        "--env=WINEPREFIX=${wine_prefix}"
        "--env=WINEDEBUG=-all"
        "--env=WINEDLLOVERRIDES=mscoree,mshtml=")
endif()

# Memory errors on the program's path, under Valgrind's memcheck.
add_test(NAME linux.memcheck
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/memcheck" "$<TARGET_FILE:tolvane-xdrive>" "$<TARGET_FILE:tolvane>"
            "${TOLVANE_XSERVER_STATE}")
set_tests_properties(linux.memcheck PROPERTIES
    FIXTURES_REQUIRED xserver RESOURCE_LOCK xdisplay TIMEOUT 300 LABELS memcheck)

# scripts/bench still works: one short run of each figure it measures.
if(TARGET tolvane_baseline)
    add_test(NAME bench.smoke
        COMMAND "${PROJECT_SOURCE_DIR}/scripts/bench" --rounds 1 --seconds 1 --launches 1 --no-setup
                --build-dir "${PROJECT_BINARY_DIR}")
    set_tests_properties(bench.smoke PROPERTIES TIMEOUT 120 LABELS bench RESOURCE_LOCK xdisplay)
endif()

# scripts/bootstrap killed, damaged and rerun, in a path with spaces. It
# builds raylib three times, so it takes a few minutes.
add_test(NAME setup.bootstrap
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/bootstrap-check" "${PROJECT_SOURCE_DIR}"
            "${CMAKE_CURRENT_BINARY_DIR}/bootstrap-check")
set_tests_properties(setup.bootstrap PROPERTIES TIMEOUT 900 LABELS setup)

# The program built against each raylib release, driven with the same cases.
include(releases/releases.cmake)
