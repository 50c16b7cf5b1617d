// A progress bar on standard error with the rate and the time left, shown only when
// standard error is a terminal, the input is larger than a few MiB and --quiet was not
// given. A signal that ends the tool clears it.
#pragma once

#include <chrono>
#include <cstdint>

namespace norvane::tool {

class Progress {
 public:
  static constexpr int64_t kThreshold = 4 * 1024 * 1024;

  Progress(int64_t Total, bool Quiet);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Done bytes of Total are processed; redraws at most a few times a second.
  void Update(int64_t Done);
  // Clears the bar.
  void Finish();

 private:
  void Draw(int64_t Done);

  int64_t FTotal;
  bool FShown;
  bool FDrawn = false;
  std::chrono::steady_clock::time_point FStart;
  std::chrono::steady_clock::time_point FLast;
};

}  // namespace norvane::tool
