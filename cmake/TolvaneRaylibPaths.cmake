# How long a start folder the capture keys (F12, Ctrl+F12) of the raylib in
# use can save into, learnt once raylib is found (cmake/TolvaneRaylib.cmake)
# and recorded in the cache: the tests register the long-path case for it,
# and the setup report warns of a start folder beyond it.
#   TOLVANE_RAYLIB_MAX_FILEPATH_LENGTH   raylib's MAX_FILEPATH_LENGTH
#   TOLVANE_RAYLIB_PATH_LENGTH_SOURCE    where that figure comes from
#   TOLVANE_RAYLIB_CAPTURE_FOLDER_BYTES  the longest start folder, in bytes
include_guard(GLOBAL)

# raylib's default, read from its rcore.c and config.h: on Windows 256 since
# 5.0 and 512 in 4.0 (then on every system but Linux); 4096 elsewhere, and
# everywhere in 4.2 and 4.5 (config.h set it unconditionally).
function(_tolvane_raylib_default_path_length version out_var)
    if(version VERSION_LESS "4.2")
        set(length 4096)
        if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
            set(length 512)
        endif()
    elseif(WIN32 AND version VERSION_GREATER_EQUAL "5.0")
        set(length 256)
    else()
        set(length 4096)
    endif()
    set(${out_var} ${length} PARENT_SCOPE)
endfunction()

# The MAX_FILEPATH_LENGTH=N in a definition list or a flag string, if any.
function(_tolvane_path_length_in text out_var)
    set(length "")
    if(text MATCHES "MAX_FILEPATH_LENGTH=([0-9]+)")
        set(length "${CMAKE_MATCH_1}")
    endif()
    set(${out_var} "${length}" PARENT_SCOPE)
endfunction()

# The raylib built here (TolvaneRaylib.cmake's fetch) is a target of this
# build: its own compile definitions and C flags say it. A found raylib keeps
# no record of the figure, save a prefix of scripts/bootstrap, whose .stamp
# lists the options it was built with; any other found raylib (a system
# package, MSYS2's) is taken to have raylib's default, which a library's
# symbols cannot tell on every platform (a PE archive gives no sizes).
function(_tolvane_learn_raylib_path_length)
    set(length "")
    set(source "")
    if(TARGET raylib)
        get_target_property(imported raylib IMPORTED)
    endif()
    if(TARGET raylib AND NOT imported)
        get_target_property(definitions raylib COMPILE_DEFINITIONS)
        _tolvane_path_length_in("${definitions};${CMAKE_C_FLAGS}" length)
        set(source "the raylib built here")
    else()
        set(prefixes "${TOLVANE_PC_RAYLIB_PREFIX}")
        if(raylib_DIR)
            get_filename_component(prefixes "${raylib_DIR}/../../.." ABSOLUTE)
        endif()
        foreach(prefix IN LISTS prefixes)
            if(NOT length AND EXISTS "${prefix}/.stamp")
                file(STRINGS "${prefix}/.stamp" options REGEX "^options ")
                _tolvane_path_length_in("${options}" length)
                set(source "${prefix}/.stamp")
            endif()
        endforeach()
    endif()
    if(NOT length)
        _tolvane_raylib_default_path_length("${TOLVANE_RAYLIB_VERSION}" length)
        set(source "raylib ${TOLVANE_RAYLIB_VERSION}'s default")
    endif()
    # TakeScreenshot joins the start folder and "/screenshot000.png" (18
    # bytes) in TextFormat's 1024 bytes, then copies it into a buffer: of
    # MAX_FILEPATH_LENGTH bytes since 6.0 (cut there), of 512 in 4.0 and 5.x,
    # of 2048 in 4.2 and 4.5; and the start folder itself comes from getcwd
    # into MAX_FILEPATH_LENGTH - 1 bytes (NULL beyond).
    set(buffer ${length})
    if(TOLVANE_RAYLIB_VERSION VERSION_LESS "6.0")
        set(buffer 512)
        if(TOLVANE_RAYLIB_VERSION VERSION_GREATER_EQUAL "4.2" AND TOLVANE_RAYLIB_VERSION VERSION_LESS "5.0")
            set(buffer 2048)
        endif()
    endif()
    math(EXPR by_getcwd "${length} - 2")
    math(EXPR by_buffer "${buffer} - 19")
    set(folder 1005)
    foreach(limit IN ITEMS ${by_getcwd} ${by_buffer})
        if(limit LESS folder)
            set(folder ${limit})
        endif()
    endforeach()
    set(TOLVANE_RAYLIB_MAX_FILEPATH_LENGTH "${length}" CACHE INTERNAL "raylib's MAX_FILEPATH_LENGTH")
    set(TOLVANE_RAYLIB_PATH_LENGTH_SOURCE "${source}" CACHE INTERNAL "Where TOLVANE_RAYLIB_MAX_FILEPATH_LENGTH comes from")
    set(TOLVANE_RAYLIB_CAPTURE_FOLDER_BYTES "${folder}" CACHE INTERNAL
        "The longest start folder, in bytes, the capture keys of the raylib in use save into")
    message(STATUS "raylib's MAX_FILEPATH_LENGTH: ${length} (${source}); F12 saves into start folders "
                   "of up to ${folder} bytes")
endfunction()

_tolvane_learn_raylib_path_length()
