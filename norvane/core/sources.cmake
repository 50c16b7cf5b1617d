# The core sources of the library, compiled once into the object library that both
# deliverables share.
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
  ${CMAKE_CURRENT_LIST_DIR}/vesk_reference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vesk_rounds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vesk_wide.cpp
)
