# Holds the command-line tool to the public API: every library header that a source under
# tools/ includes must be one of the installed headers (package/public_headers.cmake, and
# age/public_headers.cmake).
# Usage: cmake -DSOURCE_DIR=<repository root> -P check_tool_includes.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/package/public_headers.cmake)
# The age writer's public header too (export-age writes through it).
include(${SOURCE_DIR}/age/public_headers.cmake)
list(APPEND NORVANE_PUBLIC_HEADERS ${NORVANE_AGE_PUBLIC_HEADERS})

file(GLOB_RECURSE sources ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
set(problems)
foreach(source ${sources})
  file(STRINGS ${source} include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]norvane/")
  foreach(line ${include_lines})
    if(line MATCHES "[\"<](norvane/[^\">]+)[\">]" AND NOT CMAKE_MATCH_1 IN_LIST NORVANE_PUBLIC_HEADERS)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      list(APPEND problems "${name}: includes the internal header ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "the tool uses the library's public API only:\n${text}")
endif()
