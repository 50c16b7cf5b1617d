# The tool against the library: whole `norvane encrypt` and `decrypt` runs (-j 1) over a 64 MiB
# file beside the library's CipherBuffer and DecipherBuffer over the same bytes in memory.
if(NORVANE_BUILD_TOOLS)
  norvane_bench(tool_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_bench.cpp)
  target_compile_definitions(tool_bench PRIVATE NORVANE_TOOL_PATH="$<TARGET_FILE:norvane_tool>")
  add_dependencies(tool_bench norvane_tool)
endif()
