# CLI11 for the cross builds. It is header-only and the same for every target, but Debian
# installs it for the build machine only, in /usr/include, a folder that a cross compiler must
# not search as a whole. This package takes the headers through a folder of the build tree
# that holds the CLI folder alone. The cross presets point CLI11_DIR here.
find_path(NORVANE_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT NORVANE_CLI11_INCLUDE_DIR)
  set(CLI11_FOUND FALSE)
  set(CLI11_NOT_FOUND_MESSAGE "CLI/CLI.hpp not found (Debian package libcli11-dev)")
  return()
endif()
if(NOT TARGET CLI11::CLI11)
  set(_norvane_cli11_dir ${CMAKE_BINARY_DIR}/cross-include)
  file(MAKE_DIRECTORY ${_norvane_cli11_dir})
  file(CREATE_LINK ${NORVANE_CLI11_INCLUDE_DIR}/CLI ${_norvane_cli11_dir}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_norvane_cli11_dir})
endif()
set(CLI11_FOUND TRUE)
