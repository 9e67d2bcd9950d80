include_guard(GLOBAL)

# The one place that decides the compiler warnings for our own targets.
# CI turns them into errors with CMAKE_COMPILE_WARNING_AS_ERROR.
function(tolvane_set_warnings target)
    if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
        target_compile_options(${target} PRIVATE /W4 /permissive-)
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
    endif()
endfunction()
