# What `cmake --install` puts under the prefix for Python (package/CMakeLists.txt includes
# this file): the package norvane with its compiled module (python/native.cmake) under
# NORVANE_INSTALL_PYTHONDIR, with a link beside it to the installed norvane40 (named by its
# SONAME, libnorvane40.so.2), which the package loads first when NORVANE_LIBRARY is not set.
include(${CMAKE_CURRENT_LIST_DIR}/native.cmake)
option(NORVANE_INSTALL_PYTHON "Install the Python package norvane" ON)
set(NORVANE_INSTALL_PYTHONDIR ${CMAKE_INSTALL_LIBDIR}/python3/dist-packages
  CACHE STRING "Where the Python package is installed, relative to the prefix")

if(NORVANE_INSTALL_PYTHON)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/norvane
    DESTINATION ${NORVANE_INSTALL_PYTHONDIR}
    COMPONENT norvane_python
    PATTERN "__pycache__" EXCLUDE
    PATTERN "*norvane40*" EXCLUDE
    PATTERN "_native*.so" EXCLUDE
    PATTERN "_native*.pyd" EXCLUDE)
  if(TARGET norvane_python_native)
    install(TARGETS norvane_python_native
      LIBRARY DESTINATION ${NORVANE_INSTALL_PYTHONDIR}/norvane COMPONENT norvane_python)
  endif()
  if(NOT WIN32 AND NOT APPLE AND NOT IS_ABSOLUTE "${NORVANE_INSTALL_PYTHONDIR}"
     AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    file(RELATIVE_PATH _norvane_py_up "/prefix/${NORVANE_INSTALL_PYTHONDIR}/norvane"
      "/prefix/${CMAKE_INSTALL_LIBDIR}")
    install(CODE "
      set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${NORVANE_INSTALL_PYTHONDIR}/norvane/$<TARGET_SONAME_FILE_NAME:norvane40>\")
      file(REMOVE \"\${_link}\")
      file(CREATE_LINK \"${_norvane_py_up}/$<TARGET_SONAME_FILE_NAME:norvane40>\" \"\${_link}\" SYMBOLIC)"
      COMPONENT norvane_python)
  endif()
endif()
