# What `cmake --install` puts under the prefix:
#   include/norvane/...             the public headers, with the paths the sources use
#   lib/libnorvane{40,30}.so.*      both libraries, versioned, with their SOVERSION links
#   lib/cmake/norvane/              norvaneConfig.cmake, its version file and the targets
#                                   norvane::norvane40 and norvane::norvane30
#   lib/pkgconfig/                  norvane40.pc, norvane30.pc, and norvane.pc (= norvane40)
#   share/norvane/bindings/         the Pascal and C# bindings' sources (bindings/install.cmake)
#   share/doc/norvane/              LICENSE, CHANGELOG.md and SECURITY.md
# The tool installs itself from tools/CMakeLists.txt.

include(CMakePackageConfigHelpers)

set(NORVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/norvane
  CACHE STRING "Where norvaneConfig.cmake is installed, relative to the prefix")
set(NORVANE_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  CACHE STRING "Where the pkg-config files are installed, relative to the prefix")

# Headers: the public headers alone (public_headers.cmake), each under the path that users
# include. The library's internal headers stay in the source tree.
include(${CMAKE_CURRENT_LIST_DIR}/public_headers.cmake)
foreach(_header ${NORVANE_PUBLIC_HEADERS})
  norvane_public_header_source(${_header} _source)
  get_filename_component(_dir ${_header} DIRECTORY)
  install(FILES ${_source}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${_dir}
    COMPONENT norvane_development)
endforeach()

install(TARGETS ${NORVANE_SHARED_LIBRARIES}
  EXPORT norvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT norvane_runtime
    NAMELINK_COMPONENT norvane_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT norvane_development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT norvane_runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT norvaneTargets
  NAMESPACE norvane::
  FILE norvaneTargets.cmake
  DESTINATION ${NORVANE_INSTALL_CMAKEDIR}
  COMPONENT norvane_development)

# The package configuration file. Its template is generated here so that the whole package
# description stays in this one file.
set(_norvane_config_in ${CMAKE_CURRENT_BINARY_DIR}/norvaneConfig.cmake.in)
file(WRITE ${_norvane_config_in} [=[
# SPDX-License-Identifier: BSD-2-Clause
# norvane: find_package(norvane) gives the imported targets norvane::norvane40 and
# norvane::norvane30 (the two builds of the same library) and norvane::norvane, an alias
# of norvane::norvane40.
@PACKAGE_INIT@

include("${CMAKE_CURRENT_LIST_DIR}/norvaneTargets.cmake")
# norvane::norvane_age, the age writer, where it was built (not on Windows).
include("${CMAKE_CURRENT_LIST_DIR}/norvaneAgeTargets.cmake" OPTIONAL)

if(NOT TARGET norvane::norvane)
  add_library(norvane::norvane INTERFACE IMPORTED)
  set_target_properties(norvane::norvane PROPERTIES INTERFACE_LINK_LIBRARIES norvane::norvane40)
endif()

set(norvane_LIBRARIES norvane::norvane40)
check_required_components(norvane)
]=])
configure_package_config_file(${_norvane_config_in}
  ${CMAKE_CURRENT_BINARY_DIR}/norvaneConfig.cmake
  INSTALL_DESTINATION ${NORVANE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/norvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/norvaneConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/norvaneConfigVersion.cmake
  DESTINATION ${NORVANE_INSTALL_CMAKEDIR}
  COMPONENT norvane_development)

# pkg-config files, one per library and norvane.pc for the default build (norvane40). The
# prefix is found from the file's own place, so an installed tree can be moved.
if(IS_ABSOLUTE "${NORVANE_INSTALL_PKGCONFIGDIR}")
  set(_norvane_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _norvane_pc_up "/prefix/${NORVANE_INSTALL_PKGCONFIGDIR}" "/prefix")
  set(_norvane_pc_prefix "\${pcfiledir}/${_norvane_pc_up}")
  string(REGEX REPLACE "/$" "" _norvane_pc_prefix "${_norvane_pc_prefix}")
endif()
foreach(_dir INCLUDEDIR LIBDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(_norvane_pc_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(_norvane_pc_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()

foreach(_lib ${NORVANE_SHARED_LIBRARIES})
  string(REGEX REPLACE "^norvane([0-9])0$" "\\1" _host "${_lib}")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${_lib}.pc @ONLY CONTENT [=[
# SPDX-License-Identifier: BSD-2-Clause
prefix=@_norvane_pc_prefix@
includedir=@_norvane_pc_INCLUDEDIR@
libdir=@_norvane_pc_LIBDIR@

Name: @_lib@
Description: @PROJECT_DESCRIPTION@ (build for host class library version @_host@)
Version: @PROJECT_VERSION@
Cflags: -I${includedir}
Libs: -L${libdir} -l@_lib@
]=])
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${_lib}.pc
    DESTINATION ${NORVANE_INSTALL_PKGCONFIGDIR}
    COMPONENT norvane_development)
endforeach()

file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/norvane.pc @ONLY CONTENT [=[
# SPDX-License-Identifier: BSD-2-Clause
Name: norvane
Description: @PROJECT_DESCRIPTION@ (the default build, norvane40)
Version: @PROJECT_VERSION@
Requires: norvane40 = @PROJECT_VERSION@
]=])
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/norvane.pc
  DESTINATION ${NORVANE_INSTALL_PKGCONFIGDIR}
  COMPONENT norvane_development)

# The licence (which every copy of the binaries must carry), the changes and the security
# notes, with the run-time files so that every binary package holds them.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${PROJECT_SOURCE_DIR}/SECURITY.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT norvane_runtime)
