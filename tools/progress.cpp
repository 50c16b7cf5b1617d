/*
 * Draws a progress bar on standard error, over the same line each time. The constructor decides
 * whether it may show, Update limits how often Draw runs, and Finish, which the destructor also
 * calls, erases the line.
 */
#include "progress.h"

#include <cstdio>
#include <string>

#include "platform.h"

namespace norvane::tool {

Progress::Progress(int64_t Total, bool Quiet)
    : FTotal(Total), FShown(!Quiet && Total > kThreshold && platform::IsTerminal(2)) {}

Progress::~Progress() {
  Finish();
}

void Progress::Update(int64_t Done) {
  if (!FShown) return;
  auto now = std::chrono::steady_clock::now();
  // The first update draws at once; later ones within 100 ms are dropped, even the last.
  if (FDrawn && now - FLast < std::chrono::milliseconds(100)) return;
  FLast = now;
  Draw(Done);
}

void Progress::Draw(int64_t Done) {
  constexpr int kWidth = 40;
  if (Done > FTotal) Done = FTotal;
  int percent = FTotal > 0 ? static_cast<int>(Done * 100 / FTotal) : 100;
  // At 25 percent, 10 of the 40 cells are filled.
  int filled = percent * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f MiB", bar.c_str(), percent,
               static_cast<double>(Done) / 1048576.0, static_cast<double>(FTotal) / 1048576.0);
  std::fflush(stderr);
  FDrawn = true;
}

void Progress::Finish() {
  if (!FDrawn) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  FDrawn = false;
  // Updates after this draw nothing.
  FShown = false;
}

}  // namespace norvane::tool
