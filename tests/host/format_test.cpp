/*
 * Pins the order in which the formatter uses its arguments and the text it leaves untouched.
 */
#include "norvane/host/format.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

TEST(Format, ReplacesDirectivesInOrder) {
  EXPECT_EQ(Format("Blowfish: Invalid key size - %d", {-8}), "Blowfish: Invalid key size - -8");
  EXPECT_EQ(Format("%s has %d%%", {"key", 50}), "key has 50%");
  EXPECT_EQ(Format("no args %d %s", {}), "no args %d %s");
  EXPECT_EQ(Format("trailing %", {1}), "trailing %");
  // The unknown directive is copied through and uses up no argument, so 3 goes to %d.
  EXPECT_EQ(Format("%x %d", {3}), "%x 3");
}

}  // namespace
}  // namespace norvane
