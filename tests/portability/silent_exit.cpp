// Stands for a test program that exits 0 without running a test, as a 32-bit program does
// on a wine without 32-bit support. It names a GoogleTest flag, so the wine runner takes it
// for a test program and must refuse its success: the report it waits for never appears.
#include <cstdio>

int main() {
  std::puts("--gtest_list_tests is never looked at here");
  return 0;
}
