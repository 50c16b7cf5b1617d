# The tool against the library: whole `norvane encrypt` and `decrypt` runs (-j 1) over a 64 MiB
# file beside the library's CipherBuffer and DecipherBuffer over the same bytes, in memory
# and as a process of its own that reads the file first (tool_buffer_call).
if(NORVANE_BUILD_TOOLS)
  norvane_bench(tool_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_bench.cpp)
  # The library's buffer call in a process of its own, for the rows of whole processes.
  add_executable(tool_buffer_call ${CMAKE_CURRENT_LIST_DIR}/tool_buffer_call.cpp)
  target_link_libraries(tool_buffer_call PRIVATE norvane::norvane40)
  target_include_directories(tool_buffer_call PRIVATE ${PROJECT_SOURCE_DIR})
  norvane_warnings(tool_buffer_call)
  target_compile_definitions(tool_bench PRIVATE NORVANE_TOOL_PATH="$<TARGET_FILE:norvane_tool>"
    NORVANE_BUFFER_CALL_PATH="$<TARGET_FILE:tool_buffer_call>")
  add_dependencies(tool_bench norvane_tool tool_buffer_call)
endif()
