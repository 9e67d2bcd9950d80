# Finds raylib and provides it as the target tolvane::raylib. Tried in order:
#   1. an installed CMake package (system, CMAKE_PREFIX_PATH, .deps/),
#   2. the pkg-config module "raylib",
#   3. when TOLVANE_FETCH_RAYLIB is ON, a pinned raylib release archive.
# The release that was found is printed; when none is, configuring stops and
# says what was tried and how to install raylib.
include_guard(GLOBAL)
include(TolvaneVersions)

set(TOLVANE_RAYLIB_URL "${TOLVANE_RAYLIB_PINNED_URL}"
    CACHE STRING "raylib release archive to build when no installed raylib is found")
set(TOLVANE_RAYLIB_SHA256 "${TOLVANE_RAYLIB_PINNED_SHA256}"
    CACHE STRING "SHA256 of TOLVANE_RAYLIB_URL")

add_library(tolvane_raylib INTERFACE)
add_library(tolvane::raylib ALIAS tolvane_raylib)

# Reads RAYLIB_VERSION from the first raylib.h found in the given folders.
function(_tolvane_header_version out_var)
    foreach(dir IN LISTS ARGN)
        if(EXISTS "${dir}/raylib.h")
            file(STRINGS "${dir}/raylib.h" line REGEX "^#define RAYLIB_VERSION +\"")
            string(REGEX REPLACE "^.*\"(.*)\".*$" "\\1" version "${line}")
            set(${out_var} "${version}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out_var} "unknown" PARENT_SCOPE)
endfunction()

# A static raylib built against an external GLFW lists neither GLFW nor the
# system libraries beneath it in its CMake package, so link them here. A
# raylib that carries its own GLFW needs none of this, and a second copy in
# a later static archive is never pulled in.
function(_tolvane_link_static_raylib_deps)
    find_package(glfw3 3.3 CONFIG QUIET)
    if(TARGET glfw)
        target_link_libraries(tolvane_raylib INTERFACE glfw)
        message(STATUS "raylib is static: linking GLFW ${glfw3_VERSION} (${glfw3_DIR})")
    else()
        find_library(TOLVANE_GLFW_LIBRARY NAMES glfw3 glfw)
        if(TOLVANE_GLFW_LIBRARY)
            target_link_libraries(tolvane_raylib INTERFACE "${TOLVANE_GLFW_LIBRARY}")
            message(STATUS "raylib is static: linking GLFW ${TOLVANE_GLFW_LIBRARY}")
        else()
            message(STATUS "raylib is static and no separate GLFW was found: assuming it carries its own")
        endif()
    endif()
    find_package(Threads REQUIRED)
    target_link_libraries(tolvane_raylib INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
    if(WIN32)
        target_link_libraries(tolvane_raylib INTERFACE opengl32 gdi32 winmm)
    elseif(UNIX AND NOT APPLE)
        # raylib's clipboard code calls Xlib itself, beside GLFW.
        find_package(X11 QUIET)
        if(TARGET X11::X11)
            target_link_libraries(tolvane_raylib INTERFACE X11::X11)
        endif()
        find_package(OpenGL QUIET)
        if(TARGET OpenGL::GL)
            target_link_libraries(tolvane_raylib INTERFACE OpenGL::GL)
        endif()
        target_link_libraries(tolvane_raylib INTERFACE m)
    endif()
endfunction()

function(_tolvane_use_raylib_package)
    target_link_libraries(tolvane_raylib INTERFACE raylib)
    get_target_property(type raylib TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        _tolvane_link_static_raylib_deps()
    endif()
endfunction()

# Takes from pkg-config only the library file and the include folders: the
# flag strings of some modules (GLFW's among them) break apart when the prefix
# holds a space, and a static raylib's dependencies are linked as above.
function(_tolvane_use_raylib_pkgconfig)
    find_library(TOLVANE_PC_RAYLIB_PATH NAMES raylib
        HINTS ${TOLVANE_PC_RAYLIB_LIBRARY_DIRS} NO_CACHE REQUIRED)
    foreach(dir IN LISTS TOLVANE_PC_RAYLIB_INCLUDE_DIRS)
        if(IS_DIRECTORY "${dir}")
            target_include_directories(tolvane_raylib INTERFACE "${dir}")
        endif()
    endforeach()
    target_link_libraries(tolvane_raylib INTERFACE "${TOLVANE_PC_RAYLIB_PATH}")
    if(TOLVANE_PC_RAYLIB_PATH MATCHES "\\.a$" AND NOT TOLVANE_PC_RAYLIB_PATH MATCHES "\\.dll\\.a$")
        _tolvane_link_static_raylib_deps()
    endif()
endfunction()

# Downloads the pinned archive itself, so that a failed download or a wrong
# checksum is reported in plain words before anything of it is built.
function(_tolvane_fetch_raylib out_version)
    # file(SHA256) prints lower case; Windows' Get-FileHash prints upper case.
    string(TOLOWER "${TOLVANE_RAYLIB_SHA256}" expected)
    get_filename_component(archive_name "${TOLVANE_RAYLIB_URL}" NAME)
    set(archive "${CMAKE_BINARY_DIR}/_deps/raylib-archive/${archive_name}")
    if(EXISTS "${archive}")
        file(SHA256 "${archive}" have)
    endif()
    if(NOT have STREQUAL expected)
        message(STATUS "Downloading raylib from ${TOLVANE_RAYLIB_URL}")
        file(DOWNLOAD "${TOLVANE_RAYLIB_URL}" "${archive}" STATUS status)
        list(GET status 0 code)
        if(NOT code EQUAL 0)
            list(GET status 1 reason)
            file(REMOVE "${archive}")
            message(FATAL_ERROR
                "Downloading raylib from ${TOLVANE_RAYLIB_URL} failed: ${reason}.\n"
                "Without network access, install raylib ${TOLVANE_RAYLIB_MIN_VERSION} or newer first "
                "(on Debian and Ubuntu: scripts/bootstrap), or point TOLVANE_RAYLIB_URL at a local "
                "copy of the archive (file:///path/to/raylib.tar.gz) and TOLVANE_RAYLIB_SHA256 at its checksum.")
        endif()
        file(SHA256 "${archive}" have)
        if(NOT have STREQUAL expected)
            file(REMOVE "${archive}")
            message(FATAL_ERROR
                "The raylib archive from ${TOLVANE_RAYLIB_URL} has SHA256 ${have}, "
                "not the expected ${expected}; it was deleted and is not used.")
        endif()
    endif()

    # Unpacked once per archive, and added without its install rules
    # (EXCLUDE_FROM_ALL): installing tolvane installs tolvane's files only.
    set(source_dir "${CMAKE_BINARY_DIR}/_deps/raylib-src")
    set(unpacked_stamp "${source_dir}/.tolvane-unpacked-sha256")
    if(EXISTS "${unpacked_stamp}")
        file(READ "${unpacked_stamp}" unpacked)
    endif()
    if(NOT unpacked STREQUAL expected)
        set(unpack_dir "${CMAKE_BINARY_DIR}/_deps/raylib-unpack")
        file(REMOVE_RECURSE "${source_dir}" "${unpack_dir}")
        file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${unpack_dir}")
        file(GLOB top LIST_DIRECTORIES true "${unpack_dir}/*")
        list(LENGTH top entries)
        if(NOT entries EQUAL 1 OR NOT IS_DIRECTORY "${top}")
            message(FATAL_ERROR "The raylib archive ${archive} does not hold one top folder, as raylib's releases do.")
        endif()
        file(RENAME "${top}" "${source_dir}")
        file(REMOVE_RECURSE "${unpack_dir}")
        file(WRITE "${unpacked_stamp}" "${expected}")
    endif()
    # Scoped to this function: a static raylib with its bundled GLFW, X11 only.
    set(BUILD_SHARED_LIBS OFF)
    set(BUILD_EXAMPLES OFF)
    set(PLATFORM Desktop)
    set(GLFW_BUILD_WAYLAND OFF)
    set(GLFW_BUILD_X11 ON)
    set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
    add_subdirectory("${source_dir}" "${CMAKE_BINARY_DIR}/_deps/raylib-build" EXCLUDE_FROM_ALL)
    if(WIN32)
        # raylib keeps file paths in buffers of MAX_FILEPATH_LENGTH bytes, 256
        # on Windows unless set: F12 in a start folder with a longer UTF-8 path
        # (about 85 CJK characters) logged "Working Directory: (null)" and
        # wrote no screenshot. Windows' own paths reach 32767 characters.
        target_compile_definitions(raylib PRIVATE MAX_FILEPATH_LENGTH=4096)
    endif()
    target_link_libraries(tolvane_raylib INTERFACE raylib)
    # The program carries raylib and its bundled GLFW: their licences go with it.
    set_property(GLOBAL PROPERTY TOLVANE_FETCHED_NOTICES
        "raylib=${source_dir}/LICENSE" "glfw=${source_dir}/src/external/glfw/LICENSE.md")
    _tolvane_header_version(version "${source_dir}/src")
    set(${out_version} "${version}" PARENT_SCOPE)
endfunction()

# Records the raylib that was found, for scripts/run's report.
function(_tolvane_record_raylib version source)
    set(TOLVANE_RAYLIB_VERSION "${version}" CACHE INTERNAL "The raylib release the program is built with")
    set(TOLVANE_RAYLIB_SOURCE "${source}" CACHE INTERNAL "Where that raylib was found")
endfunction()

find_package(raylib ${TOLVANE_RAYLIB_MIN_VERSION} CONFIG QUIET)
if(raylib_FOUND AND TARGET raylib)
    _tolvane_use_raylib_package()
    message(STATUS "Found raylib ${raylib_VERSION}: CMake package in ${raylib_DIR}")
    # A prefix made by scripts/bootstrap names the Debian source package it
    # was built from in its .stamp.
    get_filename_component(raylib_prefix "${raylib_DIR}/../../.." ABSOLUTE)
    set(raylib_source "CMake package in ${raylib_DIR}")
    if(EXISTS "${raylib_prefix}/.stamp")
        file(STRINGS "${raylib_prefix}/.stamp" raylib_stamp REGEX "^raylib ")
        set(raylib_source "${raylib_source}, built by scripts/bootstrap from Debian's source package ${raylib_stamp}")
    endif()
    _tolvane_record_raylib("${raylib_VERSION}" "${raylib_source}")
    return()
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(TOLVANE_PC_RAYLIB QUIET "raylib>=${TOLVANE_RAYLIB_MIN_VERSION}")
endif()
if(TOLVANE_PC_RAYLIB_FOUND)
    _tolvane_use_raylib_pkgconfig()
    message(STATUS "Found raylib ${TOLVANE_PC_RAYLIB_VERSION}: pkg-config module in ${TOLVANE_PC_RAYLIB_PREFIX}")
    _tolvane_record_raylib("${TOLVANE_PC_RAYLIB_VERSION}" "pkg-config module in ${TOLVANE_PC_RAYLIB_PREFIX}")
    return()
endif()

if(PKG_CONFIG_FOUND)
    set(pc_note " (${PKG_CONFIG_EXECUTABLE}, PKG_CONFIG_PATH='$ENV{PKG_CONFIG_PATH}')")
else()
    set(pc_note ": pkg-config is not installed")
endif()

if(TOLVANE_FETCH_RAYLIB)
    _tolvane_fetch_raylib(fetched_version)
    message(STATUS "Found raylib ${fetched_version}: built from ${TOLVANE_RAYLIB_URL}")
    _tolvane_record_raylib("${fetched_version}" "release archive ${TOLVANE_RAYLIB_URL}, built with the project")
    return()
endif()

message(FATAL_ERROR
    "raylib ${TOLVANE_RAYLIB_MIN_VERSION} or newer was not found. Tried:\n"
    "  1. the CMake package 'raylib' (raylib-config.cmake) in the system folders, "
    "CMAKE_PREFIX_PATH='${CMAKE_PREFIX_PATH}' and raylib_DIR='${raylib_DIR}'\n"
    "  2. the pkg-config module 'raylib'${pc_note}\n"
    "  3. downloading and building raylib: switched off (TOLVANE_FETCH_RAYLIB=OFF)\n"
    "Install raylib with 'scripts/bootstrap' (Debian and Ubuntu), or with your system's "
    "package manager, or configure again with -DTOLVANE_FETCH_RAYLIB=ON to build it from "
    "${TOLVANE_RAYLIB_URL}.")
