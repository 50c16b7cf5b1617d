// Compiled once per shared library with its own NORVANE_HOST_VERSION and NORVANE_LIBRARY_NAME.
#include "norvane/host/version.h"

namespace norvane {

int HostVersion() {
  return NORVANE_HOST_VERSION;
}

const char* LibraryName() {
  return NORVANE_LIBRARY_NAME;
}

const char* PackageVersion() {
  return NORVANE_PACKAGE_VERSION;
}

}  // namespace norvane
