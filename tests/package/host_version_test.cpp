// Linked once against each of the two libraries; NORVANE_EXPECTED_* say which.
#include <gtest/gtest.h>

#include <string>

#include "norvane/host/version.h"

TEST(SharedLibrary, ReportsItsHostVersionAndName) {
  EXPECT_EQ(norvane::HostVersion(), NORVANE_EXPECTED_HOST_VERSION);
  EXPECT_EQ(std::string(norvane::LibraryName()), NORVANE_EXPECTED_NAME);
  EXPECT_FALSE(std::string(norvane::PackageVersion()).empty());
}
