# norvane_kernel_source(<list> <source> [ARCH aarch64] FLAGS <flag>... DEFINE <name>
#                       IN <dispatcher>):
# appends a CPU-specific kernel to <list>, compiled alone with the instruction-set FLAGS,
# and defines <name> for the dispatcher that lists it. Only where the target processor is
# the kernel's (x86, 32 or 64 bits, unless ARCH says aarch64: 64-bit ARM) and the compiler
# takes GCC's flags; elsewhere (s390x, MSVC) the kernel is left out and the dispatcher offers
# the portable path alone.
set(NORVANE_X86_KERNELS OFF)
set(NORVANE_AARCH64_KERNELS OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    set(NORVANE_X86_KERNELS ON)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(NORVANE_AARCH64_KERNELS ON)
  endif()
endif()

function(norvane_kernel_source list source)
  cmake_parse_arguments(K "" "ARCH;DEFINE;IN" "FLAGS" ${ARGN})
  set(built NORVANE_X86_KERNELS)
  if(K_ARCH STREQUAL "aarch64")
    set(built NORVANE_AARCH64_KERNELS)
  endif()
  if(NOT ${built})
    return()
  endif()
  set(${list} ${${list}} ${source} PARENT_SCOPE)
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${K_FLAGS})
  set_property(SOURCE ${K_IN} APPEND PROPERTY COMPILE_DEFINITIONS ${K_DEFINE})
endfunction()
