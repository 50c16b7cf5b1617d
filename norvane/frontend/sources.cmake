# The frontend sources of the library, compiled once into the object library that both
# shared libraries are built from.
set(NORVANE_FRONTEND_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/byte_form_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byte_form_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/string_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zavidiz_cipher.cpp
)
