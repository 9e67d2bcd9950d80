# Installs beside the program the licences of what a static build carries in
# it: the static libraries behind tolvane::raylib (raylib, GLFW) and, for
# MinGW-w64, the C and C++ runtimes linked in with -static. Each notice comes
# from where the library came from:
#   - a fetched raylib: the licence files in its sources;
#   - a prefix that keeps them in <prefix>/share/doc/<library>/ (scripts/bootstrap's);
#   - a LICENSE beside the library's folder (raylib's archives, a tree built in place);
#   - otherwise the copyright file of the Debian package that owns the library.
# Shared libraries are not carried, so they need none.
include_guard(GLOBAL)

function(_tolvane_install_notice name file destination)
    get_filename_component(file "${file}" REALPATH)
    get_filename_component(base "${file}" NAME)
    install(FILES "${file}" DESTINATION "${destination}" RENAME "${name}-${base}")
    message(STATUS "Notice installed with the program: ${destination}/${name}-${base} (from ${file})")
endfunction()

function(_tolvane_install_notices_of_library library destination)
    get_filename_component(library "${library}" REALPATH)
    get_filename_component(libdir "${library}" DIRECTORY)
    get_filename_component(name "${library}" NAME_WE)
    string(REGEX REPLACE "^lib" "" name "${name}")
    file(GLOB kept "${libdir}/../share/doc/${name}/*")
    if(kept)
        foreach(file IN LISTS kept)
            _tolvane_install_notice("${name}" "${file}" "${destination}")
        endforeach()
        return()
    endif()
    # raylib's release archives and a tree built in place keep LICENSE at
    # their root, above lib/ or src/.
    foreach(licence IN ITEMS LICENSE LICENSE.md LICENSE.txt)
        if(EXISTS "${libdir}/../${licence}")
            _tolvane_install_notice("${name}" "${libdir}/../${licence}" "${destination}")
            return()
        endif()
    endforeach()
    find_program(TOLVANE_DPKG_QUERY dpkg-query)
    if(TOLVANE_DPKG_QUERY)
        execute_process(COMMAND "${TOLVANE_DPKG_QUERY}" -S "${library}"
            OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REGEX REPLACE "[:,].*$" "" package "${owner}")
        if(status EQUAL 0 AND EXISTS "/usr/share/doc/${package}/copyright")
            _tolvane_install_notice("${package}" "/usr/share/doc/${package}/copyright" "${destination}")
            return()
        endif()
    endif()
    message(WARNING "No licence found for ${library}, which the program carries: "
                    "the installed program goes without its notice.")
endfunction()

function(tolvane_install_notices destination)
    get_property(fetched GLOBAL PROPERTY TOLVANE_FETCHED_NOTICES)
    foreach(entry IN LISTS fetched)
        string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
        _tolvane_install_notice("${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${destination}")
    endforeach()

    set(libraries "")
    get_target_property(links tolvane_raylib INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links)
        set(location "")
        if(TARGET "${link}")
            get_target_property(imported "${link}" IMPORTED)
            get_target_property(type "${link}" TYPE)
            if(imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(location "${link}" LOCATION)
            endif()
        elseif(IS_ABSOLUTE "${link}")
            set(location "${link}")
        endif()
        if(location MATCHES "\\.a$" AND NOT location MATCHES "\\.dll\\.a$")
            list(APPEND libraries "${location}")
        endif()
    endforeach()
    if(MINGW)
        # One notice per package: the C++ runtime (libstdc++, libgcc) and
        # MinGW-w64's C runtime with winpthreads.
        foreach(runtime IN ITEMS libstdc++.a libwinpthread.a)
            execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${runtime}
                OUTPUT_VARIABLE location OUTPUT_STRIP_TRAILING_WHITESPACE)
            list(APPEND libraries "${location}")
        endforeach()
    endif()
    foreach(library IN LISTS libraries)
        _tolvane_install_notices_of_library("${library}" "${destination}")
    endforeach()
endfunction()
