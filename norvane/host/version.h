// Which of the two libraries a program is linked to, and the package version.
#pragma once

#include "norvane/export.h"

namespace norvane {

// The host class library version that the linked library was built for: 4 for norvane40,
// 3 for norvane30. The two libraries are built from the same sources and behave the same.
NORVANE_API int HostVersion();

// The linked library's name, "norvane40" or "norvane30".
NORVANE_API const char* LibraryName();

// The package version, for instance "1.0.0".
NORVANE_API const char* PackageVersion();

}  // namespace norvane
