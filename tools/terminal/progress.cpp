/*
 * Draws a one-line progress bar on standard error and erases it at the end. SetProgressOutput has
 * to come before a Progress is constructed, because the constructor settles whether a bar may be
 * shown. Update limits how often Draw runs, and the destructor calls Finish.
 */
#include "terminal/progress.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace norvane::tool {
namespace {

// "1:05" or "1:02:03".
std::string Clock(double Seconds) {
  // Rounds to the nearest second: 59.6 gives 60, shown as "1:00".
  long s = static_cast<long>(Seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

// Where the command writes, as SetProgressOutput was told.
struct OutputTarget {
  bool StandardOutput = true;
  std::string Path;
};

OutputTarget& Target() {
  static OutputTarget target;
  return target;
}

// The bar goes to standard error when that is a terminal, but not when the output goes to
// the same terminal, by any name: it would be drawn into the output.
bool BarWanted() {
  if (!platform::IsTerminal(2)) return false;
  if (Target().StandardOutput) return !platform::SameTerminal(1, 2);
  return Target().Path.empty() || !platform::IsTerminalOf(Target().Path, 2);
}

}  // namespace

void SetProgressOutput(bool StandardOutput, const std::string& Path) {
  Target().StandardOutput = StandardOutput;
  Target().Path = Path;
}

Progress::Progress(int64_t Total, bool Quiet)
    : FTotal(Total),
      FShown(!Quiet && Total > kThreshold && BarWanted()),
      FStart(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  Finish();
}

void Progress::Update(int64_t Done) {
  if (!FShown) return;
  auto now = std::chrono::steady_clock::now();
  // The first call draws at once, as FLast holds no drawing time yet; later calls within 100 ms
  // are dropped.
  if (FDrawn && now - FLast < std::chrono::milliseconds(100)) return;
  FLast = now;
  Draw(Done);
}

void Progress::Draw(int64_t Done) {
  constexpr int kWidth = 30;
  // Without this cap, filled could exceed kWidth and the count of dots would wrap to a huge size.
  if (Done > FTotal) Done = FTotal;
  int percent = FTotal > 0 ? static_cast<int>(Done * 100 / FTotal) : 100;
  // With 50 of 120 MiB done, percent is 41 and filled 12, leaving 18 dots.
  int filled = percent * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  double seconds = std::chrono::duration<double>(FLast - FStart).count();
  double rate = seconds > 0 ? static_cast<double>(Done) / seconds : 0;
  std::string left = rate > 0 ? Clock(static_cast<double>(FTotal - Done) / rate) : "-:--";
  // Set before the line is printed and reset after it is erased, so the flag covers the whole time
  // a bar may be visible.
  platform::SetStatusLineShown(true);
  std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f MiB  %.1f MB/s  %s left\033[K", bar.c_str(),
               percent, static_cast<double>(Done) / 1048576.0,
               static_cast<double>(FTotal) / 1048576.0, rate / 1e6, left.c_str());
  std::fflush(stderr);
  FDrawn = true;
}

void Progress::Finish() {
  // Makes a repeated call harmless, such as the destructor's after an explicit Finish.
  if (!FDrawn) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  platform::SetStatusLineShown(false);
  FDrawn = false;
  FShown = false;
}

}  // namespace norvane::tool
