# Windows only: the version resource of each DLL (and of the tool, which calls the same
# function), and the compiler's run-time DLLs that the installed DLLs and programs need.
if(NOT WIN32)
  return()
endif()

enable_language(RC)

# norvane_windows_version_resource(<target> FILE_NAME <name> LIBRARY <norvaneN0>
#   DESCRIPTION <text> TYPE DLL|APP): compiles a VERSIONINFO resource into <target> with the
# package version as file and product version, the library's name and its host version.
function(norvane_windows_version_resource target)
  cmake_parse_arguments(R "" "FILE_NAME;LIBRARY;DESCRIPTION;TYPE" "" ${ARGN})
  string(REGEX REPLACE "^norvane([0-9])0$" "\\1" NORVANE_RC_HOST_VERSION "${R_LIBRARY}")
  if(NORVANE_RC_HOST_VERSION STREQUAL R_LIBRARY)
    message(FATAL_ERROR "norvane_windows_version_resource: ${R_LIBRARY} is not norvane40 or norvane30")
  endif()
  set(NORVANE_RC_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  string(REPLACE "." "," NORVANE_RC_VERSION_COMMAS ${NORVANE_RC_VERSION})
  set(NORVANE_RC_FILETYPE VFT_${R_TYPE})
  set(NORVANE_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(NORVANE_RC_FILE_NAME "${R_FILE_NAME}")
  # The internal name is the file's name without "lib" and extension: norvane40, norvane.
  get_filename_component(NORVANE_RC_INTERNAL_NAME "${R_FILE_NAME}" NAME_WLE)
  string(REGEX REPLACE "^lib" "" NORVANE_RC_INTERNAL_NAME "${NORVANE_RC_INTERNAL_NAME}")
  set(NORVANE_RC_LIBRARY ${R_LIBRARY})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${NORVANE_WINDOWS_TEMPLATES}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
set(NORVANE_WINDOWS_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/windows CACHE INTERNAL "")

foreach(lib ${NORVANE_SHARED_LIBRARIES})
  string(REGEX REPLACE "^norvane([0-9])0$" "\\1" host "${lib}")
  norvane_windows_version_resource(${lib}
    FILE_NAME ${CMAKE_SHARED_LIBRARY_PREFIX}${lib}${CMAKE_SHARED_LIBRARY_SUFFIX}
    LIBRARY ${lib}
    DESCRIPTION "norvane cryptographic components for host class library version ${host}"
    TYPE DLL)
endforeach()

# The DLLs and the tool link the compiler's run-time DLLs (libstdc++, libgcc, winpthread);
# they go beside them into bin/. libgcc's name tells its unwinder: seh on x86-64, dw2 or sjlj
# on i686.
set(NORVANE_WINDOWS_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libgcc_s_sjlj-1.dll
    libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" REALPATH)
    list(APPEND NORVANE_WINDOWS_RUNTIME_DLLS ${path})
  endif()
endforeach()
install(FILES ${NORVANE_WINDOWS_RUNTIME_DLLS}
  DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT norvane_runtime)

# The package's readme goes with the binary package, and the tool's manual as text (no man
# page or bash completion on Windows).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/norvane.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT norvane_runtime)
