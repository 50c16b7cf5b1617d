// Worker threads held one to each core, where there are as many of them as the process may
// run on cores, or more.
//
// The system's scheduler balances the number of runnable threads on each core, not the
// share of a core that each gets: with some cores held by busy loops of other processes, a
// worker that wakes goes to an idle core, never to one that a loop holds, and the workers
// end up two to a free core while the busy cores run the loops alone, so that the pool has
// the free cores only however many threads it runs. Held one to each core, a worker on a
// busy core gets its share of that core beside the loop, and the pool's shared queue gives
// the workers on the free cores more of the items. With fewer workers than cores the
// scheduler's choice of the idle cores is the better one, and the workers are left free.
#pragma once

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace norvane::tool {

// What each of Threads workers calls with its number (0 .. Threads - 1) when it starts:
// holds worker w to the (w mod n)-th of the n cores the process may run on. Empty when
// Threads is less than n, or n is one (or unknown). A core the system refuses to hold a
// thread to leaves that thread free, as it would be without this.
inline std::function<void(unsigned Worker)> OneCoreEach(unsigned Threads) {
  std::vector<unsigned> cores = platform::AllowedCores();
  if (cores.size() < 2 || Threads < cores.size()) return nullptr;
  return [cores = std::move(cores)](unsigned Worker) {
    platform::HoldThreadTo(cores[Worker % cores.size()]);
  };
}

}  // namespace norvane::tool
