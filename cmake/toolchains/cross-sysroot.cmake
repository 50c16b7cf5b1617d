# Shared by the cross toolchains (included after NORVANE_CROSS_TRIPLE is set): libraries,
# headers and packages come from the target's folders under /usr/<triple>, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${NORVANE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not report the build machine's packages: only the target's, if any.
set(ENV{PKG_CONFIG_LIBDIR}
  /usr/lib/${NORVANE_CROSS_TRIPLE}/pkgconfig:/usr/${NORVANE_CROSS_TRIPLE}/lib/pkgconfig)
