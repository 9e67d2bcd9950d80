# Checks the decision that gives cl and clang-cl the MSVC-style options
# (/ENTRY:mainCRTStartup, /W4) against what each CMake version reports for
# each compiler: CMake 3.25 leaves CMAKE_CXX_COMPILER_FRONTEND_VARIANT empty
# for cl and for GCC, 3.26 and later set it for every compiler.
#
#   cmake -DTOLVANE_CMAKE_DIR=<source>/cmake -P tests/windows-exe/msvc-frontend-check.cmake
cmake_minimum_required(VERSION 3.25)
include("${TOLVANE_CMAKE_DIR}/TolvaneWarnings.cmake")

# compiler | CMAKE_CXX_COMPILER_ID | CMAKE_CXX_SIMULATE_ID | FRONTEND_VARIANT | MSVC-style?
set(cases
    "cl, CMake 3.25|MSVC||-|ON"
    "cl, CMake 3.26 on|MSVC||MSVC|ON"
    "clang-cl|Clang|MSVC|MSVC|ON"
    "clang++ for an MSVC target|Clang|MSVC|GNU|OFF"
    "MinGW-w64 GCC, CMake 3.25|GNU||-|OFF"
    "MinGW-w64 GCC, CMake 3.26 on|GNU||GNU|OFF"
    "MSYS2 clang++|Clang||GNU|OFF")

set(failures 0)
foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 CMAKE_CXX_COMPILER_ID)
    list(GET fields 2 CMAKE_CXX_SIMULATE_ID)
    list(GET fields 3 CMAKE_CXX_COMPILER_FRONTEND_VARIANT)
    list(GET fields 4 expected)
    if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "-")
        unset(CMAKE_CXX_COMPILER_FRONTEND_VARIANT)
    endif()
    tolvane_msvc_frontend(msvc_style)
    if((msvc_style AND expected) OR (NOT msvc_style AND NOT expected))
        message(STATUS "${name}: MSVC-style ${expected}")
    else()
        message(SEND_ERROR "${name}: taken as MSVC-style ${msvc_style}, should be ${expected}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} compilers would get the wrong options")
endif()
