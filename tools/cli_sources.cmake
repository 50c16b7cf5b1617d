# The tool's sources but main.cpp, with the platform interface's side for the system built
# for: the tool links them with its entry point, and the fuzz target that runs its decrypt
# command links them too.
set(NORVANE_TOOL_SOURCES)
foreach(source armor.cpp byte_form.cpp byte_form_cipher.cpp cmd_blowfish.cpp cmd_decrypt.cpp
    cmd_demo.cpp cmd_encrypt.cpp cmd_sha1.cpp cmd_table.cpp hex.cpp input.cpp key_input.cpp
    os_random.cpp output.cpp platform_posix_quote.cpp progress.cpp secret.cpp sha1_check.cpp
    sha1_common.cpp sha1_parallel.cpp zavidiz_options.cpp)
  list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source})
endforeach()
if(WIN32)
  list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_windows_terminal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_windows_text.cpp)
else()
  list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_posix_terminal.cpp)
endif()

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
