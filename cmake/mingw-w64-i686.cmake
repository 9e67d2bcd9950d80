# Cross-builds for 32-bit Windows with MinGW-w64. Only the raylib forms' test
# uses it, to show that an x86-64 raylib in a 32-bit build is named at
# configure: a 32-bit tolvane is no product of this project.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVANE_MINGW_TRIPLET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
