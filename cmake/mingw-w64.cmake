# What the MinGW-w64 toolchain files share, included by each after it sets
# CMAKE_SYSTEM_PROCESSOR and TOLVANE_MINGW_TRIPLET. Debian and Ubuntu name
# their compilers by thread model and the posix one is preferred there
# (std::thread and friends); Fedora, Arch, Homebrew and MSYS2 ship one
# compiler under the plain name.
set(CMAKE_SYSTEM_NAME Windows)

# find_program tries each name in every folder of PATH before the next name,
# so a posix compiler anywhere wins over a plain one.
find_program(CMAKE_C_COMPILER NAMES ${TOLVANE_MINGW_TRIPLET}-gcc-posix ${TOLVANE_MINGW_TRIPLET}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${TOLVANE_MINGW_TRIPLET}-g++-posix ${TOLVANE_MINGW_TRIPLET}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${TOLVANE_MINGW_TRIPLET}-windres)
foreach(tool IN ITEMS CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_RC_COMPILER)
    if(NOT ${tool})
        message(FATAL_ERROR
            "No MinGW-w64 cross compiler for ${TOLVANE_MINGW_TRIPLET} on PATH (${tool} not found: "
            "looked for ${TOLVANE_MINGW_TRIPLET}-gcc, -g++ and -windres, and their -posix variants). "
            "Install it: scripts/bootstrap windows (Debian, Ubuntu), dnf install mingw64-gcc-c++ (Fedora), "
            "pacman -S mingw-w64-gcc (Arch), brew install mingw-w64 (macOS); "
            "or pass -D${tool}=/path/to/it.")
    endif()
endforeach()

# Look for headers, libraries and packages only in the MinGW sysroot and in
# the prefixes given on CMAKE_PREFIX_PATH (.deps/mingw), never on the host.
list(APPEND CMAKE_FIND_ROOT_PATH "/usr/${TOLVANE_MINGW_TRIPLET}" ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What runs the program's tests here; -DCMAKE_CROSSCOMPILING_EMULATOR= (empty)
# configures without one, as on a Windows host.
find_program(TOLVANE_WINE NAMES wine64 wine)
if(TOLVANE_WINE AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TOLVANE_WINE}")
endif()
