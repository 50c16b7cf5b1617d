// Small helpers shared by the core's test programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "norvane/core/key_schedule.h"
#include "norvane/host/exception.h"

namespace norvane::test {

// Round i's subkey at index i - 1.
inline std::vector<int32_t> SubKeysOf(const TKeySchedule& s) {
  return std::vector<int32_t>(s.SubKeys + 1, s.SubKeys + 17);
}

// The message of the library exception that f raises, or "(nothing raised)".
inline std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

}  // namespace norvane::test
