// Workers held one to each core: with a worker for every core each gets a core of its own
// (round robin beyond them), with fewer the workers are left free, and the thread that
// makes the pool keeps all of its cores.
#include "pool/one_core_each.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using norvane::tool::OneCoreEach;
using norvane::tool::platform::AllowedCores;

TEST(OneCoreEach, HoldsEachWorkerToACoreWhenThereIsOneForEveryCore) {
#if !defined(__linux__)
  GTEST_SKIP() << "a thread's own set of cores is read on Linux only";
#else
  const std::vector<unsigned> cores = AllowedCores();
  if (cores.size() < 2) GTEST_SKIP() << "the test runs on one core";
  bool held = false;
  std::thread([&] { held = norvane::tool::platform::HoldThreadTo(cores[0]); }).join();
  if (!held) GTEST_SKIP() << "the system refuses to hold a thread to a core";
  const unsigned n = static_cast<unsigned>(cores.size());
  EXPECT_FALSE(OneCoreEach(n - 1)) << "fewer workers than cores are left free";
  EXPECT_FALSE(OneCoreEach(1));
  for (unsigned threads : {n, n + 3}) {
    const auto start = OneCoreEach(threads);
    ASSERT_TRUE(start) << threads;
    std::vector<std::vector<unsigned>> heldTo(threads);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w) {
      workers.emplace_back([&, w] {
        start(w);
        heldTo[w] = AllowedCores();
      });
    }
    for (std::thread& t : workers) t.join();
    for (unsigned w = 0; w < threads; ++w) {
      EXPECT_EQ(heldTo[w], std::vector<unsigned>{cores[w % n]}) << "worker " << w;
    }
  }
  EXPECT_EQ(AllowedCores(), cores) << "the calling thread keeps its cores";
#endif
}

}  // namespace
