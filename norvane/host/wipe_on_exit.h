// TWipeOnExit: wipes a piece of memory with zeros when the scope that holds it ends, on every
// path. Internal to the library.
#pragma once

#include <cstddef>

#include "norvane/host/secure_wipe.h"

namespace norvane::detail {

class TWipeOnExit {
 public:
  TWipeOnExit(void* Data, size_t Count) : FData(Data), FCount(Count) {}
  ~TWipeOnExit() { SecureWipe(FData, FCount, 0); }
  TWipeOnExit(const TWipeOnExit&) = delete;
  TWipeOnExit& operator=(const TWipeOnExit&) = delete;

 private:
  void* FData;
  size_t FCount;
};

}  // namespace norvane::detail
