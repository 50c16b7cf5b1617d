// Prints what the linked library says of its versions, one "name value" a line, for
// version_policy_test.sh: the package version and the C interface's version, both as the
// loaded library reports them and as the header it was compiled with declares.
#include <cstdio>

#include "norvane/capi/norvane_c.h"
#include "norvane/host/version.h"

int main() {
  std::printf("package %s\n", nv_package_version());
  std::printf("package_cxx %s\n", norvane::PackageVersion());
  std::printf("api %d\n", nv_api_version());
  std::printf("api_header %d\n", NV_API_VERSION);
  return 0;
}
