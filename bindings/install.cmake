# What `cmake --install` puts under the prefix for the Pascal and C# bindings (package/
# CMakeLists.txt includes this file): their sources, which a project adds to its own build
# (docs/bindings.md), under NORVANE_INSTALL_BINDINGSDIR in pascal/ and csharp/, each with its
# example program. The test programs stay in the source tree.
option(NORVANE_INSTALL_BINDINGS "Install the sources of the Pascal and C# bindings" ON)
set(NORVANE_INSTALL_BINDINGSDIR ${CMAKE_INSTALL_DATADIR}/norvane/bindings
  CACHE STRING "Where the bindings' sources are installed, relative to the prefix")

if(NORVANE_INSTALL_BINDINGS)
  set(_norvane_bindings ${PROJECT_SOURCE_DIR}/bindings)
  install(FILES ${_norvane_bindings}/pascal/NorvaneApi.pas ${_norvane_bindings}/pascal/Norvane.pas
    ${_norvane_bindings}/pascal/example.pas
    DESTINATION ${NORVANE_INSTALL_BINDINGSDIR}/pascal
    COMPONENT norvane_bindings)
  install(FILES ${_norvane_bindings}/csharp/NativeMethods.cs ${_norvane_bindings}/csharp/Norvane.cs
    ${_norvane_bindings}/csharp/Example.cs
    DESTINATION ${NORVANE_INSTALL_BINDINGSDIR}/csharp
    COMPONENT norvane_bindings)
endif()
