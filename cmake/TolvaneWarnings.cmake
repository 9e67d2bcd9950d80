include_guard(GLOBAL)

# Whether the C++ compiler takes the options of Visual Studio's cl (/W4,
# /ENTRY:...): cl itself and clang-cl. CMake names the front end in
# CMAKE_CXX_COMPILER_FRONTEND_VARIANT, but before CMake 3.26 only for compilers
# that have two of them (Clang); for cl it is empty there, so the compiler's id
# decides. Clang's GNU-style driver on an MSVC target says GNU and stays out.
function(tolvane_msvc_frontend out_var)
    if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT)
        string(COMPARE EQUAL "${CMAKE_CXX_COMPILER_FRONTEND_VARIANT}" "MSVC" msvc_style)
    else()
        string(COMPARE EQUAL "${CMAKE_CXX_COMPILER_ID}" "MSVC" msvc_style)
    endif()
    set(${out_var} ${msvc_style} PARENT_SCOPE)
endfunction()

# The one place that decides the compiler warnings for our own targets.
# CI turns them into errors with CMAKE_COMPILE_WARNING_AS_ERROR.
function(tolvane_set_warnings target)
    tolvane_msvc_frontend(msvc_style)
    if(msvc_style)
        target_compile_options(${target} PRIVATE /W4 /permissive-)
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
    endif()
endfunction()
