#include "norvane/core/static_table.h"
#include <gtest/gtest.h>
namespace norvane {
namespace {
TEST(FMem, Placeholder) {
  EXPECT_EQ(FMem[0], 0x4B71);
}
}  // namespace
}  // namespace norvane
