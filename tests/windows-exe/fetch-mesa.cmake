# Puts Mesa's software OpenGL (llvmpipe: opengl32.dll and libgallium_wgl.dll)
# beside tolvane.exe, so that its window opens on a Windows machine without a
# GPU, as the hosted CI runners are. For hosted CI only: the archive is a
# pinned release of the mesa-dist-win builds, checked against its SHA256
# before anything of it is used.
#
#   cmake -DDEST=build/msvc -P tests/windows-exe/fetch-mesa.cmake
#
# The pin and its SHA256 are in cmake/TolvaneVersions.cmake.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TolvaneVersions.cmake")
set(version "${TOLVANE_MESA_WINDOWS_VERSION}")
set(url "https://github.com/pal1000/mesa-dist-win/releases/download/${version}/mesa3d-${version}-release-msvc.7z")
set(sha256 "${TOLVANE_MESA_WINDOWS_SHA256}")

if(NOT DEFINED DEST OR NOT IS_DIRECTORY "${DEST}")
    message(FATAL_ERROR "usage: cmake -DDEST=<the build folder that holds tolvane.exe> -P tests/windows-exe/fetch-mesa.cmake")
endif()
set(work "${DEST}/mesa-${version}")
set(archive "${work}/mesa3d-${version}-release-msvc.7z")
message(STATUS "Downloading Mesa ${version} (llvmpipe) from ${url}")
file(DOWNLOAD "${url}" "${archive}" EXPECTED_HASH SHA256=${sha256} STATUS status)
list(GET status 0 code)
if(NOT code EQUAL 0)
    list(GET status 1 reason)
    file(REMOVE "${archive}")
    message(FATAL_ERROR "Downloading Mesa from ${url} failed, or its SHA256 is not ${sha256}: ${reason}")
endif()
file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${work}/unpacked")

# The 64-bit DLLs lie in the archive's x64 folder.
foreach(dll IN ITEMS opengl32.dll libgallium_wgl.dll)
    file(GLOB_RECURSE found "${work}/unpacked/*/${dll}")
    list(FILTER found INCLUDE REGEX "/x64/")
    if(NOT found)
        message(FATAL_ERROR "No x64/${dll} in ${archive}: the archive's layout is not the one expected")
    endif()
    list(GET found 0 found)
    file(COPY "${found}" DESTINATION "${DEST}")
    message(STATUS "${dll} -> ${DEST}")
endforeach()
