# The binary package of a build: `cpack --preset mingw64` (or mingw32) after the build, or
# `cmake --build <build folder> --target package`. On Windows it is a ZIP per architecture,
# norvane-<version>-win64.zip or -win32.zip, with one top folder holding what
# `cmake --install` puts there: bin/ (the DLLs, the tool, the compiler's run-time DLLs),
# lib/ (the import libraries, the CMake and pkg-config package files), include/norvane/.
set(CPACK_PACKAGE_NAME norvane)
set(CPACK_PACKAGE_VENDOR norvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The shipped components only; the package is built from the build folder's own install.
set(CPACK_COMPONENTS_ALL norvane_runtime norvane_development)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
