# 32-bit Windows, the original platform of such packages: mingw-w64 i686 (POSIX threads),
# tests under a wine that can run 32-bit programs (Debian's wine32).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(NORVANE_CROSS_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
