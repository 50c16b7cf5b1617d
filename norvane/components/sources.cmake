# The components sources of the library, compiled once into the object library that both
# deliverables share.
set(NORVANE_COMPONENTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bit_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blowfish_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blowfish_kernels_x86.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blowfish_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcp_blockcipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcp_blowfish.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcp_hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcp_sha1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha1_blocks_x86.cpp
)
