# Finds raylib and provides it as the target tolvane::raylib. Tried in order:
#   0. raylib's folder when the user names it (raylib_ROOT, a cache or an
#      environment variable): used, or configuring stops and says why;
#   1. an installed CMake package (system, CMAKE_PREFIX_PATH, .deps/),
#   2. raylib.h beside its library in a folder of CMAKE_PREFIX_PATH,
#   3. the pkg-config module "raylib",
#   4. on Windows, C:\raylib\raylib\src (raylib's installer),
#   5. when TOLVANE_FETCH_RAYLIB is ON, a pinned raylib release archive.
# One line says which raylib: its release (from raylib.h), what it is, its
# header and library; the cache keeps them for the setup report. Mistakes
# the linker would only call undefined references are named first.
include_guard(GLOBAL)
include(TolvaneVersions)
include(TolvaneWarnings)

set(TOLVANE_RAYLIB_URL "${TOLVANE_RAYLIB_PINNED_URL}"
    CACHE STRING "raylib release archive to build when no installed raylib is found")
set(TOLVANE_RAYLIB_SHA256 "${TOLVANE_RAYLIB_PINNED_SHA256}"
    CACHE STRING "SHA256 of TOLVANE_RAYLIB_URL")

add_library(tolvane_raylib INTERFACE)
add_library(tolvane::raylib ALIAS tolvane_raylib)

# A static raylib built against an external GLFW lists neither GLFW nor the
# system libraries beneath it in its CMake package, so link them here. A
# raylib that carries its own GLFW needs none of this, and a second copy in
# a later static archive is never pulled in.
# ROOT, when the user named raylib's folder: GLFW is looked for there alone,
# so that no other prefix (the presets' .deps) slips in beside it.
function(_tolvane_link_static_raylib_deps root)
    if(root)
        find_package(glfw3 3.3 CONFIG QUIET PATHS "${root}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    else()
        find_package(glfw3 3.3 CONFIG QUIET)
    endif()
    if(TARGET glfw)
        target_link_libraries(tolvane_raylib INTERFACE glfw)
        message(STATUS "raylib is static: linking GLFW ${glfw3_VERSION} (${glfw3_DIR})")
    else()
        if(root)
            find_library(TOLVANE_GLFW_LIBRARY NAMES glfw3 glfw PATHS "${root}/lib" "${root}/src" NO_CACHE
                NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
        else()
            find_library(TOLVANE_GLFW_LIBRARY NAMES glfw3 glfw)
        endif()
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
        message(STATUS "raylib is static: linking Windows' winmm, gdi32 and opengl32 for it")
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
        message(STATUS "raylib is static: linking X11, GL, m, threads and dl for it")
    endif()
endfunction()

# raylib's folder as the user names it: -Draylib_ROOT=<folder>, else the
# environment's raylib_ROOT (CMake's own convention for a package's root).
set(raylib_ROOT "${raylib_ROOT}" CACHE PATH
    "raylib's folder: a CMake package's or pkg-config prefix, a release archive unpacked, or a source tree built in place")
option(TOLVANE_RAYLIB_SHARED "Where raylib's folder holds both, link its shared library (DLL) rather than its static one" OFF)

# The object format and machine of HEX, the first bytes of an object file,
# a shared library or an import library's member; IMPORT is set for the
# short import members of Visual Studio's import libraries.
function(_tolvane_object_machine hex out_format out_machine out_import)
    set(format "")
    set(code "")
    set(import OFF)
    if(hex MATCHES "^7f454c46")
        set(format "ELF")
        string(SUBSTRING "${hex}" 36 4 code)
    elseif(hex MATCHES "^(cffaedfe|cefaedfe)")
        set(format "Mach-O")
        string(SUBSTRING "${hex}" 8 8 code)
    elseif(hex MATCHES "^0000ffff")
        set(format "COFF")
        string(SUBSTRING "${hex}" 12 4 code)
        set(import ON)
    elseif(hex MATCHES "^(6486|4c01|64aa)")
        set(format "COFF")
        string(SUBSTRING "${hex}" 0 4 code)
    endif()
    set(machines "0300=i386 (32-bit x86)" "3e00=x86-64" "b700=arm64" "4c01=i386 (32-bit x86)" "6486=x86-64"
        "64aa=arm64" "07000000=i386 (32-bit x86)" "07000001=x86-64" "0c000001=arm64")
    set(machine "")
    foreach(entry IN LISTS machines)
        if(entry MATCHES "^${code}=(.*)$" AND code)
            set(machine "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out_format} "${format}" PARENT_SCOPE)
    set(${out_machine} "${machine}" PARENT_SCOPE)
    set(${out_import} ${import} PARENT_SCOPE)
endfunction()

# What FILE holds: a static or import library's first object (ar archives,
# their symbol tables and name lists skipped), a shared library or a DLL.
function(_tolvane_library_machine file out_format out_machine out_import)
    file(READ "${file}" magic LIMIT 8 HEX)
    set(offset 0)
    if(magic STREQUAL "213c617263683e0a")
        file(SIZE "${file}" size)
        set(offset 8)
        while(offset LESS size)
            file(READ "${file}" header OFFSET ${offset} LIMIT 60)
            string(SUBSTRING "${header}" 0 16 name)
            string(SUBSTRING "${header}" 48 10 length)
            string(STRIP "${name}" name)
            string(STRIP "${length}" length)
            math(EXPR data "${offset} + 60")
            # BSD ar keeps a long name at the start of the member's data.
            if(name MATCHES "^#1/([0-9]+)$")
                file(READ "${file}" name OFFSET ${data} LIMIT ${CMAKE_MATCH_1})
                math(EXPR data "${data} + ${CMAKE_MATCH_1}")
                math(EXPR length "${length} - ${CMAKE_MATCH_1}")
            endif()
            if(NOT name MATCHES "^(/|//|/SYM64/|/<ECSYMBOLS>/|__\\.SYMDEF.*)$")
                set(offset ${data})
                break()
            endif()
            math(EXPR offset "${data} + ${length} + ${length} % 2")
        endwhile()
    endif()
    file(READ "${file}" hex OFFSET ${offset} LIMIT 64 HEX)
    if(hex MATCHES "^4d5a")
        # A DLL: its PE header's offset is at 0x3c, little-endian.
        string(SUBSTRING "${hex}" 120 8 le)
        string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" be "${le}")
        math(EXPR pe "${offset} + 0x${be} + 4")
        file(READ "${file}" hex OFFSET ${pe} LIMIT 2 HEX)
    endif()
    _tolvane_object_machine("${hex}" format machine import)
    set(${out_format} "${format}" PARENT_SCOPE)
    set(${out_machine} "${machine}" PARENT_SCOPE)
    set(${out_import} ${import} PARENT_SCOPE)
endfunction()

# Stops, naming LIBRARY, when it was built for another format or machine
# than this build's: the linker would only say "undefined reference".
function(_tolvane_check_library_machine library)
    _tolvane_library_machine("${library}" format machine import)
    if(WIN32)
        set(want_format "COFF")
    elseif(APPLE)
        set(want_format "Mach-O")
    else()
        set(want_format "ELF")
    endif()
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" cpu)
    set(want_machine "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND cpu MATCHES "86|amd64|x64")
        set(want_machine "i386 (32-bit x86)")
    elseif(cpu MATCHES "^(x86_64|amd64|x64)$")
        set(want_machine "x86-64")
    elseif(cpu MATCHES "^(aarch64|arm64)$")
        set(want_machine "arm64")
    endif()
    if(NOT format OR APPLE AND CMAKE_OSX_ARCHITECTURES)
        return()
    endif()
    if(NOT format STREQUAL want_format OR (want_machine AND machine AND NOT machine STREQUAL want_machine))
        message(FATAL_ERROR
            "raylib's library ${library} is built for ${format} ${machine}, and this build makes ${want_format} "
            "${want_machine} programs (${CMAKE_CXX_COMPILER}): linking it would fail with undefined references. "
            "Use the raylib built for ${want_format} ${want_machine} (raylib's Windows archives: win64 for "
            "x86-64, win32 for 32-bit), or a compiler for ${format} ${machine}.")
    endif()
endfunction()

# Reads RAYLIB_VERSION from HEADER.
function(_tolvane_header_release header out_var)
    file(STRINGS "${header}" line REGEX "^#define RAYLIB_VERSION +\"")
    string(REGEX REPLACE "^.*\"(.*)\".*$" "\\1" version "${line}")
    if(NOT version)
        set(version "unknown")
    endif()
    set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

# The library names this toolchain links, and those of the other Windows
# toolchain, which it cannot: MSVC's raylib.lib, MinGW-w64's libraylib.a.
function(_tolvane_raylib_names out_static out_shared out_foreign out_foreign_kind)
    tolvane_msvc_frontend(msvc_style)
    set(foreign "")
    set(foreign_kind "")
    if(WIN32 AND msvc_style)
        set(static raylib.lib)
        set(shared raylibdll.lib)
        set(foreign libraylib.a libraylibdll.a libraylib.dll.a)
        set(foreign_kind "MinGW-w64")
    elseif(WIN32)
        set(static libraylib.a)
        set(shared libraylibdll.a libraylib.dll.a)
        set(foreign raylib.lib raylibdll.lib)
        set(foreign_kind "Visual Studio (MSVC)")
    elseif(APPLE)
        set(static libraylib.a)
        set(shared libraylib.dylib)
    else()
        set(static libraylib.a)
        set(shared libraylib.so)
    endif()
    set(${out_static} ${static} PARENT_SCOPE)
    set(${out_shared} ${shared} PARENT_SCOPE)
    set(${out_foreign} ${foreign} PARENT_SCOPE)
    set(${out_foreign_kind} "${foreign_kind}" PARENT_SCOPE)
endfunction()

# The first of NAMES in DIRS, or empty.
function(_tolvane_first_file out_var dirs names)
    foreach(dir IN LISTS dirs)
        foreach(name IN LISTS names)
            if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
                set(${out_var} "${dir}/${name}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endforeach()
    set(${out_var} "" PARENT_SCOPE)
endfunction()

# raylib.h and its library in ROOT, from the same folder: include/ beside
# lib/ (a release archive, an install, a pkg-config prefix), src/ (a source
# tree built in place), ROOT itself (src/ given) or raylib/src (as raylib's
# Windows installer leaves C:\raylib). Sets <prefix>_HEADER, _LIBRARY,
# _KIND (static, shared, import), _DLL, _FORM, or _PROBLEM when raylib.h
# is there and no library it can link.
function(_tolvane_find_raylib_files root prefix)
    _tolvane_raylib_names(static shared foreign foreign_kind)
    if(TOLVANE_RAYLIB_SHARED)
        set(order shared static)
    else()
        set(order static shared)
    endif()
    set(layouts
        "include|lib,lib64,lib/${CMAKE_LIBRARY_ARCHITECTURE}|folder ${root}, laid out as raylib's release archives (include/, lib/)"
        "src|src|source tree ${root}, built in place (src/)"
        ".|.|source tree ${root}, built in place"
        "raylib/src|raylib/src|source tree ${root}/raylib/src, built in place")
    foreach(layout IN LISTS layouts)
        string(REPLACE "|" ";" fields "${layout}")
        list(GET fields 0 header_dir)
        list(GET fields 1 lib_dirs)
        list(GET fields 2 form)
        string(REPLACE "," ";" lib_dirs "${lib_dirs}")
        if(NOT EXISTS "${root}/${header_dir}/raylib.h")
            continue()
        endif()
        get_filename_component(header "${root}/${header_dir}/raylib.h" ABSOLUTE)
        if(EXISTS "${root}/lib/pkgconfig/raylib.pc" AND header_dir STREQUAL "include")
            set(form "pkg-config module in ${root}")
        endif()
        set(dirs "")
        foreach(dir IN LISTS lib_dirs)
            get_filename_component(dir "${root}/${dir}" ABSOLUTE)
            list(APPEND dirs "${dir}")
        endforeach()
        set(library "")
        foreach(kind IN LISTS order)
            _tolvane_first_file(library "${dirs}" "${${kind}}")
            if(library)
                break()
            endif()
        endforeach()
        set(${prefix}_HEADER "${header}" PARENT_SCOPE)
        set(${prefix}_FORM "${form}" PARENT_SCOPE)
        if(NOT library)
            list(JOIN dirs ", " where)
            _tolvane_first_file(other "${dirs}" "${foreign}")
            if(other)
                set(${prefix}_PROBLEM "its library ${other} is ${foreign_kind}'s, which this compiler (${CMAKE_CXX_COMPILER}) "
                    "cannot link: use the raylib archive made for this compiler, or configure with the ${foreign_kind} "
                    "compiler (its preset)" PARENT_SCOPE)
            else()
                list(JOIN static ", " static_names)
                list(JOIN shared ", " shared_names)
                set(${prefix}_PROBLEM "raylib.h is there, but no library beside it (looked for ${static_names}, "
                    "${shared_names} in ${where}): build raylib there first (in its src/: make, or CMake and "
                    "cmake --install), or point raylib_ROOT at the folder that holds both" PARENT_SCOPE)
            endif()
            return()
        endif()
        get_filename_component(name "${library}" NAME)
        set(kind static)
        if(name IN_LIST shared)
            set(kind shared)
        endif()
        # Visual Studio names a DLL's import library raylib.lib too.
        if(name STREQUAL "raylib.lib")
            _tolvane_library_machine("${library}" format machine import)
            if(import)
                set(kind shared)
            endif()
        endif()
        set(dll "")
        if(WIN32 AND kind STREQUAL "shared")
            set(kind import)
            get_filename_component(lib_dir "${library}" DIRECTORY)
            _tolvane_first_file(dll "${lib_dir};${root}/bin;${root}" "raylib.dll;libraylib.dll")
            if(NOT dll)
                set(${prefix}_PROBLEM "its import library ${library} has no raylib.dll beside it (looked in "
                    "${lib_dir}, ${root}/bin and ${root}): the program would link and then not start; put raylib.dll "
                    "there, or use the static library" PARENT_SCOPE)
                return()
            endif()
        endif()
        set(${prefix}_LIBRARY "${library}" PARENT_SCOPE)
        set(${prefix}_KIND "${kind}" PARENT_SCOPE)
        set(${prefix}_DLL "${dll}" PARENT_SCOPE)
        return()
    endforeach()
endfunction()

# A shared raylib outside the loader's folders: the build's program finds it
# through its RUNPATH, an installed copy would exit 127.
function(_tolvane_note_loader library)
    if(WIN32 OR APPLE)
        return()
    endif()
    get_filename_component(real "${library}" REALPATH)
    get_filename_component(dir "${real}" DIRECTORY)
    find_program(TOLVANE_LDCONFIG ldconfig PATHS /sbin /usr/sbin)
    if(TOLVANE_LDCONFIG)
        execute_process(COMMAND "${TOLVANE_LDCONFIG}" -p OUTPUT_VARIABLE known ERROR_QUIET)
        string(FIND "${known}" "=> ${dir}/libraylib.so" at)
        if(at GREATER -1)
            return()
        endif()
    endif()
    message(STATUS "raylib is a shared library outside the loader's folders (${dir}): tolvane as built finds it "
                   "through its RUNPATH; installed, it would exit 127 (libraylib.so: cannot open shared object file). "
                   "To install it, add ${dir} to a file in /etc/ld.so.conf.d and run ldconfig, or link the static "
                   "libraylib.a instead")
endfunction()

# What was found, said once at configure and kept for the setup report.
function(_tolvane_record_raylib version source header library)
    if(header)
        string(APPEND source "; header ${header}")
    endif()
    if(library)
        string(APPEND source ", library ${library}")
    endif()
    message(STATUS "Found raylib ${version}: ${source}")
    set(TOLVANE_RAYLIB_VERSION "${version}" CACHE INTERNAL "The raylib release the program is built with")
    set(TOLVANE_RAYLIB_SOURCE "${source}" CACHE INTERNAL "Where that raylib was found, what it is, its header and library")
    set(TOLVANE_RAYLIB_HEADER "${header}" CACHE INTERNAL "The raylib.h the program is compiled with")
    set(TOLVANE_RAYLIB_LIBRARY "${library}" CACHE INTERNAL "The raylib library the program is linked with")
endfunction()

# Links the raylib found in files (_tolvane_find_raylib_files' FOUND_*).
function(_tolvane_use_raylib_files root header library kind dll form)
    _tolvane_check_library_machine("${library}")
    _tolvane_header_release("${header}" version)
    get_filename_component(header_dir "${header}" DIRECTORY)
    target_include_directories(tolvane_raylib INTERFACE "${header_dir}")
    target_link_libraries(tolvane_raylib INTERFACE "${library}")
    if(kind STREQUAL "static")
        _tolvane_link_static_raylib_deps("${root}")
        set(form "${form}, static")
    elseif(kind STREQUAL "import")
        # Copied beside tolvane.exe after each build (tolvane_copy_raylib_dll),
        # as a user expects when the program is started from the IDE.
        set_property(GLOBAL PROPERTY TOLVANE_RAYLIB_DLL "${dll}")
        set(form "${form}, DLL ${dll} (copied beside tolvane.exe after the build)")
    else()
        set(form "${form}, shared")
        _tolvane_note_loader("${library}")
    endif()
    _tolvane_record_raylib("${version}" "${form}" "${header}" "${library}")
endfunction()

# The library file of the imported target raylib, for the configure line.
function(_tolvane_package_library out_var)
    set(library "")
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    foreach(property IN ITEMS IMPORTED_IMPLIB_${config} IMPORTED_LOCATION_${config} IMPORTED_IMPLIB_RELEASE
            IMPORTED_LOCATION_RELEASE IMPORTED_IMPLIB IMPORTED_LOCATION IMPORTED_LOCATION_NOCONFIG)
        get_target_property(value raylib ${property})
        if(value)
            set(library "${value}")
            break()
        endif()
    endforeach()
    if(NOT library)
        get_target_property(configs raylib IMPORTED_CONFIGURATIONS)
        list(GET configs 0 first)
        get_target_property(library raylib IMPORTED_LOCATION_${first})
    endif()
    set(${out_var} "${library}" PARENT_SCOPE)
endfunction()

# raylib's CMake package: its header's release wins over the package's
# version (raylib 5.0's calls itself 4.5.0).
function(_tolvane_use_raylib_package root)
    target_link_libraries(tolvane_raylib INTERFACE raylib)
    get_target_property(type raylib TYPE)
    set(source "CMake package in ${raylib_DIR}")
    if(type STREQUAL "STATIC_LIBRARY")
        _tolvane_link_static_raylib_deps("${root}")
        set(source "${source}, static")
    elseif(type STREQUAL "SHARED_LIBRARY")
        set(source "${source}, shared")
    endif()
    # A prefix made by scripts/bootstrap names the Debian source package it
    # was built from in its .stamp.
    get_filename_component(raylib_prefix "${raylib_DIR}/../../.." ABSOLUTE)
    if(EXISTS "${raylib_prefix}/.stamp")
        file(STRINGS "${raylib_prefix}/.stamp" raylib_stamp REGEX "^raylib ")
        set(source "${source}, built by scripts/bootstrap from Debian's source package ${raylib_stamp}")
    endif()
    set(version "${raylib_VERSION}")
    set(header "")
    get_target_property(include_dirs raylib INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS include_dirs raylib_prefix)
        if(EXISTS "${dir}/include/raylib.h")
            set(dir "${dir}/include")
        endif()
        if(EXISTS "${dir}/raylib.h" AND NOT header)
            set(header "${dir}/raylib.h")
            _tolvane_header_release("${header}" version)
        endif()
    endforeach()
    _tolvane_package_library(library)
    if(type STREQUAL "SHARED_LIBRARY")
        _tolvane_note_loader("${library}")
    endif()
    _tolvane_record_raylib("${version}" "${source}" "${header}" "${library}")
endfunction()

# Takes from pkg-config only the library file and the include folders: the
# flag strings of some modules (GLFW's among them) break apart when the prefix
# holds a space, and a static raylib's dependencies are linked as above.
function(_tolvane_use_raylib_pkgconfig)
    find_library(TOLVANE_PC_RAYLIB_PATH NAMES raylib
        HINTS ${TOLVANE_PC_RAYLIB_LIBRARY_DIRS} NO_CACHE REQUIRED)
    set(header "")
    foreach(dir IN LISTS TOLVANE_PC_RAYLIB_INCLUDE_DIRS)
        if(IS_DIRECTORY "${dir}")
            target_include_directories(tolvane_raylib INTERFACE "${dir}")
        endif()
        if(EXISTS "${dir}/raylib.h" AND NOT header)
            set(header "${dir}/raylib.h")
        endif()
    endforeach()
    target_link_libraries(tolvane_raylib INTERFACE "${TOLVANE_PC_RAYLIB_PATH}")
    set(source "pkg-config module in ${TOLVANE_PC_RAYLIB_PREFIX}")
    if(TOLVANE_PC_RAYLIB_PATH MATCHES "\\.a$" AND NOT TOLVANE_PC_RAYLIB_PATH MATCHES "\\.dll\\.a$")
        _tolvane_link_static_raylib_deps("")
        set(source "${source}, static")
    endif()
    set(version "${TOLVANE_PC_RAYLIB_VERSION}")
    if(header)
        _tolvane_header_release("${header}" version)
    endif()
    _tolvane_record_raylib("${version}" "${source}" "${header}" "${TOLVANE_PC_RAYLIB_PATH}")
endfunction()

# raylib's folder, named by the user: what is there is used, or configuring
# stops and says why; nothing else is looked for.
function(_tolvane_use_raylib_root root named)
    if(NOT IS_DIRECTORY "${root}")
        message(FATAL_ERROR "${named} is '${root}', which is not a folder: point it at the folder raylib is in "
                            "(the one holding include/ and lib/, or a source tree's src/)")
    endif()
    get_filename_component(root "${root}" ABSOLUTE)
    find_package(raylib CONFIG QUIET PATHS "${root}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(raylib_FOUND AND TARGET raylib)
        _tolvane_use_raylib_package("${root}")
        return()
    endif()
    _tolvane_find_raylib_files("${root}" found)
    if(found_PROBLEM)
        message(FATAL_ERROR "raylib in ${root} (${named}) cannot be used: ${found_PROBLEM}.")
    endif()
    if(NOT found_LIBRARY)
        message(FATAL_ERROR "${named} is ${root}, and no raylib is there: no raylib-config.cmake (a CMake "
                            "package), no include/raylib.h (a release archive or an install), no src/raylib.h "
                            "(a source tree). Point it at the folder that holds raylib's include/ and lib/, or "
                            "at a source tree whose src/ holds raylib.h beside the library built there.")
    endif()
    _tolvane_use_raylib_files("${root}" "${found_HEADER}" "${found_LIBRARY}" "${found_KIND}" "${found_DLL}"
                              "${found_FORM} (${named})")
endfunction()

# After the build, raylib's DLL beside TARGET, where Windows looks first.
function(tolvane_copy_raylib_dll target)
    get_property(dll GLOBAL PROPERTY TOLVANE_RAYLIB_DLL)
    if(dll)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${dll}" "$<TARGET_FILE_DIR:${target}>"
            VERBATIM)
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
    _tolvane_header_release("${source_dir}/src/raylib.h" version)
    set(${out_version} "${version}" PARENT_SCOPE)
endfunction()

# Where no raylib of the user's was found, for the fetched raylib's line.
set(tolvane_raylib_looked "the CMake package 'raylib' (raylib-config.cmake) in the system folders, "
    "CMAKE_PREFIX_PATH='${CMAKE_PREFIX_PATH}' and raylib_DIR='${raylib_DIR}'; raylib.h and its library in each "
    "folder of CMAKE_PREFIX_PATH")
if(raylib_ROOT)
    _tolvane_use_raylib_root("${raylib_ROOT}" "raylib_ROOT")
    return()
endif()
if(NOT "$ENV{raylib_ROOT}" STREQUAL "")
    _tolvane_use_raylib_root("$ENV{raylib_ROOT}" "the environment's raylib_ROOT")
    return()
endif()

find_package(raylib ${TOLVANE_RAYLIB_MIN_VERSION} CONFIG QUIET)
if(raylib_FOUND AND TARGET raylib)
    _tolvane_use_raylib_package("")
    return()
endif()

# A folder on CMAKE_PREFIX_PATH without a CMake package (a release archive):
# taken before pkg-config, whose path may lead to another raylib.
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    _tolvane_find_raylib_files("${prefix}" found)
    if(found_PROBLEM)
        message(FATAL_ERROR "raylib in ${prefix} (CMAKE_PREFIX_PATH) cannot be used: ${found_PROBLEM}.")
    endif()
    if(found_LIBRARY)
        get_filename_component(prefix "${prefix}" ABSOLUTE)
        _tolvane_use_raylib_files("${prefix}" "${found_HEADER}" "${found_LIBRARY}" "${found_KIND}" "${found_DLL}"
                                  "${found_FORM} (CMAKE_PREFIX_PATH)")
        return()
    endif()
endforeach()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(TOLVANE_PC_RAYLIB QUIET "raylib>=${TOLVANE_RAYLIB_MIN_VERSION}")
endif()
if(TOLVANE_PC_RAYLIB_FOUND)
    _tolvane_use_raylib_pkgconfig()
    return()
endif()

if(PKG_CONFIG_FOUND)
    set(pc_note " (${PKG_CONFIG_EXECUTABLE}, PKG_CONFIG_PATH='$ENV{PKG_CONFIG_PATH}')")
else()
    set(pc_note ": pkg-config is not installed")
endif()
string(APPEND tolvane_raylib_looked "; the pkg-config module 'raylib'${pc_note}")

# raylib's Windows installer leaves a source tree built in place there.
if(CMAKE_HOST_WIN32 AND WIN32)
    set(installer_dir "C:/raylib/raylib/src")
    message(STATUS "No raylib package found: looking in ${installer_dir}, where raylib's Windows installer puts it")
    _tolvane_find_raylib_files("${installer_dir}" found)
    if(found_LIBRARY AND NOT found_PROBLEM)
        _tolvane_use_raylib_files("${installer_dir}" "${found_HEADER}" "${found_LIBRARY}" "${found_KIND}"
            "${found_DLL}" "${found_FORM} (raylib's Windows installer)")
        return()
    endif()
    string(APPEND tolvane_raylib_looked "; ${installer_dir} (raylib's Windows installer)")
endif()

if(TOLVANE_FETCH_RAYLIB)
    _tolvane_fetch_raylib(fetched_version)
    _tolvane_record_raylib("${fetched_version}"
        "built from ${TOLVANE_RAYLIB_URL} with the project: this confirms the fetched raylib, not one you "
        "installed (none was found in: ${tolvane_raylib_looked}; name yours with -Draylib_ROOT=<folder>)"
        "${CMAKE_BINARY_DIR}/_deps/raylib-src/src/raylib.h" "")
    return()
endif()

message(FATAL_ERROR
    "raylib ${TOLVANE_RAYLIB_MIN_VERSION} or newer was not found. Tried:\n"
    "  1. the CMake package 'raylib' (raylib-config.cmake) in the system folders, "
    "CMAKE_PREFIX_PATH='${CMAKE_PREFIX_PATH}' and raylib_DIR='${raylib_DIR}'\n"
    "  2. the pkg-config module 'raylib'${pc_note}\n"
    "  3. downloading and building raylib: switched off (TOLVANE_FETCH_RAYLIB=OFF)\n"
    "Install raylib with 'scripts/bootstrap' (Debian and Ubuntu), or with your system's "
    "package manager, or point raylib_ROOT at the folder raylib is in (-Draylib_ROOT=<folder>), "
    "or configure again with -DTOLVANE_FETCH_RAYLIB=ON to build it from ${TOLVANE_RAYLIB_URL}.")
