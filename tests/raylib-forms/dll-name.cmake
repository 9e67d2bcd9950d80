# Run at raylib's project(): its DLL as raylib's Windows archives name it.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
