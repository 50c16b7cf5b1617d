# The tool's sources that include CLI11. CLI11 is header-only and slow to compile (10 to 20 s
# a file), so the targets that build these compile them as one unit, which takes about as
# long as one of them alone: norvane_unity_cli(<target>) sets that up for the sources given
# in the calling folder.
set(NORVANE_TOOL_CLI_SOURCES
  main.cpp cmd_blowfish.cpp cmd_decrypt.cpp cmd_demo.cpp cmd_encrypt.cpp cmd_sha1.cpp
  cmd_table.cpp key_input.cpp zavidiz_options.cpp)

function(norvane_unity_cli target)
  set(sources)
  foreach(source ${NORVANE_TOOL_CLI_SOURCES})
    list(APPEND sources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set_source_files_properties(${sources} PROPERTIES UNITY_GROUP cli)
endfunction()
