# The core sources of the library, compiled once into the object library that both
# shared libraries are built from.
set(NORVANE_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/data_block.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_schedule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_schedule_side.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sboxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/side_round.cpp
  ${CMAKE_CURRENT_LIST_DIR}/static_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/static_table_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sub_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vesk_cipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vesk_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vesk_lanes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vesk_reference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vesk_rounds.cpp
)
# The CPU-specific kernels, each compiled alone for its instruction set, where the target
# processor and the compiler have it; the dispatcher lists them by the definition.
include(${PROJECT_SOURCE_DIR}/cmake/NorvaneKernels.cmake)
norvane_kernel_source(NORVANE_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/vesk_gathers_avx2.cpp
  FLAGS -mavx2 DEFINE NORVANE_VESK_AVX2 IN ${CMAKE_CURRENT_LIST_DIR}/vesk_kernels.cpp)
norvane_kernel_source(NORVANE_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/vesk_gathers_avx512.cpp
  FLAGS -mavx512f -mavx512bw DEFINE NORVANE_VESK_AVX512 IN ${CMAKE_CURRENT_LIST_DIR}/vesk_kernels.cpp)
