# The export to age against the legacy decipher alone: the library's streaming reader over a
# byte form in memory, the same with the age writer behind it, the age writer alone, and
# whole `norvane export-age` and `norvane decrypt` runs over a 1 GiB file.
if(NORVANE_HAVE_AGE)
  norvane_bench(export_age_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_age_bench.cpp
    LIBS norvane::norvane_age)
  if(NORVANE_BUILD_TOOLS)
    target_compile_definitions(export_age_bench PRIVATE
      NORVANE_TOOL_PATH="$<TARGET_FILE:norvane_tool>")
    add_dependencies(export_age_bench norvane_tool)
  endif()
endif()
