# Configures the Windows cross build again as a Windows host would register
# its tests (TOLVANE_TEST_HOST=Windows, no emulator) and checks each test's
# command: a Windows host starts it with CreateProcess, so it must be a
# program (.exe) or CMake itself, never a script. The EXPECTED tests must be
# among them, so that registering nothing cannot pass.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DPREFIX_PATH=... -DEXPECTED=a;b -P registration-check.cmake
cmake_minimum_required(VERSION 3.25)

function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "registration-check: FAILED: ${text}")
endfunction()

foreach(var IN ITEMS SOURCE_DIR WORK_DIR TOOLCHAIN EXPECTED)
    if(NOT DEFINED ${var})
        fail("usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DPREFIX_PATH=... -DEXPECTED=... -P registration-check.cmake")
    endif()
endforeach()

execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja
            "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DCMAKE_PREFIX_PATH=${PREFIX_PATH}"
            -DCMAKE_CROSSCOMPILING_EMULATOR= -DTOLVANE_TEST_HOST=Windows -DTOLVANE_BUILD_TESTS=ON
    OUTPUT_VARIABLE configure_output ERROR_VARIABLE configure_output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    fail("configuring as a Windows host failed:\n${configure_output}")
endif()
# ctest lists a test's command only once its program exists.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}"
    OUTPUT_VARIABLE build_output ERROR_VARIABLE build_output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    fail("building as a Windows host failed:\n${build_output}")
endif()
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --show-only=json-v1
    WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    fail("ctest --show-only=json-v1 failed in ${WORK_DIR}")
endif()

string(JSON count LENGTH "${listing}" tests)
if(count EQUAL 0)
    fail("a Windows host would register no tests")
endif()
math(EXPR last "${count} - 1")
set(names "")
set(bad "")
foreach(index RANGE ${last})
    string(JSON name GET "${listing}" tests ${index} name)
    string(JSON program ERROR_VARIABLE no_command GET "${listing}" tests ${index} command 0)
    if(no_command)
        fail("${name} has no command that ctest can find")
    endif()
    list(APPEND names "${name}")
    get_filename_component(program_name "${program}" NAME)
    if(program STREQUAL CMAKE_COMMAND OR program_name MATCHES "\\.exe$")
        message(STATUS "${name}: ${program_name}")
    else()
        list(APPEND bad "${name} (${program})")
    endif()
endforeach()
if(bad)
    list(JOIN bad ", " bad)
    fail("a Windows host would start these tests through a command it cannot run: ${bad}")
endif()
foreach(name IN LISTS EXPECTED)
    if(NOT name IN_LIST names)
        fail("a Windows host would not register ${name}")
    endif()
endforeach()
message(STATUS "a Windows host registers ${count} tests, each a program or CMake")
