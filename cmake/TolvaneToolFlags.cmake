# How the window driver and the tests' own programs are compiled, beside the
# build type's flags, which the program itself keeps: without optimisation
# and with line tables only. They wait on the window more than they compute,
# a backtrace still names file and line, and they compile several times as
# fast so (docs/performance.md).
include_guard(GLOBAL)

function(tolvane_set_tool_flags target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
        target_compile_options(${target} PRIVATE -O0 -g1)
    endif()
endfunction()
