# The tool's sources but main.cpp, with the platform interface's side for the system built
# for: the tool links them with its entry point, and the fuzz target that runs its decrypt
# command links them too.
set(NORVANE_TOOL_SOURCES)
foreach(source commands/block_pieces.cpp commands/cmd_blowfish.cpp commands/cmd_decrypt.cpp
    commands/cmd_demo.cpp commands/cmd_encrypt.cpp commands/cmd_export_age.cpp
    commands/cmd_sha1.cpp commands/cmd_table.cpp base/hex.cpp base/secret.cpp base/text_digest.cpp commands/form_files.cpp
    commands/key_check.cpp commands/mode_names.cpp commands/zavidiz_options.cpp
    io/input.cpp io/output.cpp io/spool.cpp options/option_help.cpp options/option_table.cpp
    platform/os_random.cpp
    platform/platform_posix_quote.cpp
    sha1/sha1_check.cpp sha1/sha1_common.cpp sha1/sha1_parallel.cpp terminal/key_input.cpp
    terminal/progress.cpp terminal/read_secret.cpp)
  list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source})
endforeach()
# export-age's own parts, where the age writer is built (elsewhere the command only says so).
if(NORVANE_HAVE_AGE)
  list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands/export_age_recipients.cpp)
endif()
# The spool files' cipher (io/spool_cipher.h): CNG's AES on Windows, libcrypto's AES where
# the build has it, else the package's own cipher. NORVANE_TOOL_LIBS is what it needs
# linked; the libraries never link it.
set(NORVANE_TOOL_LIBS)
if(WIN32)
  list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/io/spool_cipher_windows.cpp)
  list(APPEND NORVANE_TOOL_LIBS bcrypt)
else()
  find_package(OpenSSL COMPONENTS Crypto)
  if(TARGET OpenSSL::Crypto)
    list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/io/spool_cipher_openssl.cpp)
    list(APPEND NORVANE_TOOL_LIBS OpenSSL::Crypto)
  else()
    message(STATUS "norvane tool: no libcrypto; spool files use the package's own cipher")
    list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/io/spool_cipher_own.cpp)
  endif()
endif()
if(WIN32)
  list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/platform_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/platform_windows_terminal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/platform_windows_text.cpp)
else()
  list(APPEND NORVANE_TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/platform_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/platform_posix_terminal.cpp)
endif()

# norvane_tool_age(<target>): export-age's age writer, or the reason it is missing.
function(norvane_tool_age target)
  if(NORVANE_HAVE_AGE)
    target_compile_definitions(${target} PRIVATE NORVANE_TOOL_HAVE_AGE=1)
    target_link_libraries(${target} PUBLIC norvane::norvane_age)
  elseif(WIN32)
    target_compile_definitions(${target} PRIVATE NORVANE_TOOL_HAVE_AGE=0
      "NORVANE_TOOL_AGE_MISSING=\"the Windows builds have no OpenSSL libcrypto for the age format\"")
  else()
    target_compile_definitions(${target} PRIVATE NORVANE_TOOL_HAVE_AGE=0
      "NORVANE_TOOL_AGE_MISSING=\"it was built without the age writer (NORVANE_BUILD_AGE, OpenSSL's libcrypto 3)\"")
  endif()
endfunction()
