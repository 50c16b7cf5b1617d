# 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu cross compiler; the programs run under
# qemu's user-mode emulator with the cross sysroot as their root. qemu's "max" processor has
# the ARMv8 cryptographic extension, so the SHA-1 kernel on it runs; QEMU_CPU in the
# environment picks another processor model for a run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(NORVANE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${NORVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${NORVANE_CROSS_TRIPLE}-g++)

include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

find_program(NORVANE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NORVANE_QEMU_AARCH64} -L /usr/${NORVANE_CROSS_TRIPLE})
