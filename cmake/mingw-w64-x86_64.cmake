# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix thread model)
# and runs what it builds under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVANE_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TOLVANE_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TOLVANE_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TOLVANE_MINGW_TRIPLET}-windres REQUIRED)

# Look for headers, libraries and packages only in the MinGW sysroot and in
# the prefixes given on CMAKE_PREFIX_PATH (.deps/mingw), never on the host.
list(APPEND CMAKE_FIND_ROOT_PATH "/usr/${TOLVANE_MINGW_TRIPLET}" ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TOLVANE_WINE NAMES wine64 wine)
if(TOLVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TOLVANE_WINE}")
endif()
