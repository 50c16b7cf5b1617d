# 32-bit x86 Linux with Debian's g++-i686-linux-gnu cross compiler. The programs run on the
# build machine's own CPU; only their ELF loader and libraries are missing from the host
# system, so the emulator is the cross loader from the cross sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NORVANE_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER ${NORVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${NORVANE_CROSS_TRIPLE}-g++)

include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

set(_norvane_cross_libdir /usr/${NORVANE_CROSS_TRIPLE}/lib)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${_norvane_cross_libdir}/ld-linux.so.2 --library-path ${_norvane_cross_libdir})
