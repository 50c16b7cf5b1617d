# The components sources of the library, compiled once into the object library that both
# shared libraries are built from.
set(NORVANE_COMPONENTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bit_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blowfish_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blowfish_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcp_blockcipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcp_blowfish.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcp_hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcp_sha1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks.cpp
)
# The CPU-specific kernels, each compiled alone for its instruction set where the target
# processor and the compiler have it (cmake/NorvaneKernels.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/NorvaneKernels.cmake)
norvane_kernel_source(NORVANE_COMPONENTS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/blowfish_kernels_bmi.cpp
  FLAGS -mbmi -mbmi2 DEFINE NORVANE_BLOWFISH_BMI IN ${CMAKE_CURRENT_LIST_DIR}/blowfish_kernels.cpp)
norvane_kernel_source(NORVANE_COMPONENTS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks_shani.cpp
  FLAGS -msha -mssse3 -msse4.1 DEFINE NORVANE_SHA1_SHANI IN ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks.cpp)
norvane_kernel_source(NORVANE_COMPONENTS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks_ssse3.cpp
  FLAGS -mssse3 DEFINE NORVANE_SHA1_SSSE3 IN ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks.cpp)
norvane_kernel_source(NORVANE_COMPONENTS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks_avx2.cpp
  FLAGS -mavx2 DEFINE NORVANE_SHA1_AVX2 IN ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks.cpp)
norvane_kernel_source(NORVANE_COMPONENTS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks_armv8.cpp
  ARCH aarch64 FLAGS -march=armv8-a+crypto DEFINE NORVANE_SHA1_ARMV8
  IN ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks.cpp)
