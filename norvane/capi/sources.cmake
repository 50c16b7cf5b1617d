# The C interface, compiled into the object library that both deliverables share (and so
# exported by both under the nv_ prefix).
list(APPEND NORVANE_LIBRARY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/callback_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capi_cipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capi_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capi_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capi_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_target.cpp
)
