// A progress bar on standard error with the rate and the time left, shown only when
// standard error is a terminal that the output does not go to, the input is larger than a
// few MiB and --quiet was not given. A signal that ends the tool clears it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace norvane::tool {

// Tells where the command writes: standard output, or the file Path (empty for one that is
// known to be a regular file). Until it is called, the output is standard output.
void SetProgressOutput(bool StandardOutput, const std::string& Path);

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
