# Shared part of the two Windows toolchains (included after NORVANE_CROSS_TRIPLE is set):
# Debian's mingw-w64 compilers with the POSIX thread model, programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${NORVANE_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NORVANE_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NORVANE_CROSS_TRIPLE}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

# Every program and DLL of the build goes to one folder, as an installed Windows program
# would have them, so that the test programs find norvane40.dll beside them.
if(NOT DEFINED CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# The compiler's run-time DLLs (libstdc++, libgcc, winpthread) are found through WINEPATH.
set(_norvane_runtime_dirs)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE _norvane_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_norvane_dir ${_norvane_dll} DIRECTORY)
  get_filename_component(_norvane_dir ${_norvane_dir} REALPATH)
  list(APPEND _norvane_runtime_dirs --path=${_norvane_dir})
endforeach()

# wine-run.sh runs a program under wine and fails it when it did not really run.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --prefix=${CMAKE_BINARY_DIR}/wineprefix
  ${_norvane_runtime_dirs})
