# 64-bit Windows: the libraries as DLLs built with mingw-w64 (POSIX threads), tests under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NORVANE_CROSS_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
