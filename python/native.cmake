# The Python package's compiled module norvane._native (python/src/native_*.cpp), built against
# the stable ABI of Python 3.11 (one build serves every later interpreter), beside a copy of
# the package's Python files in <build>/python/norvane, which the Python tests import
# (PYTHONPATH=<build>/python) and python/install.cmake installs. Needs Python's headers
# (Debian's python3-dev); without them, or when cross-compiling, there is no module (no target
# norvane_python_native).
include_guard(GLOBAL)

set(NORVANE_PYTHON_PACKAGE_DIR ${CMAKE_BINARY_DIR}/python/norvane)
if(NOT CMAKE_CROSSCOMPILING)
  # The headers of NORVANE_PYTHON when given, else of the system's python3 (an interpreter of a
  # version manager first on the path may have none); any of 3.11 or later serves.
  find_program(NORVANE_PYTHON_SYSTEM python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NORVANE_PYTHON AND NOT Python3_EXECUTABLE)
    set(Python3_EXECUTABLE ${NORVANE_PYTHON})
  elseif(NORVANE_PYTHON_SYSTEM AND NOT Python3_EXECUTABLE)
    set(Python3_EXECUTABLE ${NORVANE_PYTHON_SYSTEM})
  endif()
  find_package(Python3 3.11 COMPONENTS Interpreter Development.Module)
endif()
if(NOT Python3_Development.Module_FOUND)
  if(NOT CMAKE_CROSSCOMPILING)
    message(WARNING "No Python 3.11 headers (python3-dev): the Python module is not built")
  endif()
  return()
endif()

set(norvane_python_native_sources)
foreach(part module library support cipher sha1 blowfish age)
  list(APPEND norvane_python_native_sources ${PROJECT_SOURCE_DIR}/python/src/native_${part}.cpp)
endforeach()
add_library(norvane_python_native MODULE ${norvane_python_native_sources})
target_include_directories(norvane_python_native PRIVATE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/age ${Python3_INCLUDE_DIRS})
target_compile_definitions(norvane_python_native PRIVATE Py_LIMITED_API=0x030B0000)
target_compile_features(norvane_python_native PRIVATE cxx_std_20)
target_link_libraries(norvane_python_native PRIVATE ${CMAKE_DL_LIBS})
norvane_warnings(norvane_python_native)
if(NOT MSVC)
  target_compile_options(norvane_python_native PRIVATE -fno-exceptions -fno-rtti)
endif()
if(WIN32)
  set(native_suffix ".pyd")
else()
  set(native_suffix ".abi3.so")
endif()
set_target_properties(norvane_python_native PROPERTIES
  OUTPUT_NAME _native PREFIX "" SUFFIX ${native_suffix}
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${NORVANE_PYTHON_PACKAGE_DIR})
if(APPLE)
  target_link_options(norvane_python_native PRIVATE -undefined dynamic_lookup)
endif()

# The package's Python files beside the module, refreshed at every build.
file(GLOB norvane_python_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/norvane/*.py
  ${PROJECT_SOURCE_DIR}/python/norvane/*.pyi ${PROJECT_SOURCE_DIR}/python/norvane/py.typed)
set(norvane_python_copies "")
foreach(file ${norvane_python_files})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${NORVANE_PYTHON_PACKAGE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${NORVANE_PYTHON_PACKAGE_DIR}/${name}
    DEPENDS ${file} VERBATIM)
  list(APPEND norvane_python_copies ${NORVANE_PYTHON_PACKAGE_DIR}/${name})
endforeach()
add_custom_target(norvane_python_package ALL DEPENDS ${norvane_python_copies})
add_dependencies(norvane_python_native norvane_python_package)
