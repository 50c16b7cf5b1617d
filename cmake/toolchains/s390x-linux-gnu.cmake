# 64-bit big-endian IBM Z Linux with Debian's g++-s390x-linux-gnu cross compiler; the
# programs run under qemu's user-mode emulator with the cross sysroot as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(NORVANE_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_C_COMPILER ${NORVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${NORVANE_CROSS_TRIPLE}-g++)

include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

find_program(NORVANE_QEMU_S390X qemu-s390x REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NORVANE_QEMU_S390X} -L /usr/${NORVANE_CROSS_TRIPLE})
