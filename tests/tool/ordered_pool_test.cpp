// The tool's ordered worker pool: results in order whatever order the work finishes in,
// threads that take more items where another is held up, errors that stop the run, and the
// items kept for the calling thread, and each worker's start.
#include "pool/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using norvane::tool::OrderedPool;

struct Slot {
  int64_t Item = -1;
  unsigned Worker = 0;
};

TEST(OrderedPool, HandsOverEveryItemOnceInOrder) {
  for (bool backups : {false, true}) {
    for (unsigned threads : {1u, 3u, 8u}) {
      for (size_t slots : {size_t{2}, size_t{3}, size_t{6}}) {
        constexpr int64_t kCount = 300;
        std::vector<std::atomic<int>> worked(kCount);
        OrderedPool<Slot> pool(kCount, threads, std::vector<Slot>(slots),
                               [&](int64_t Item, Slot& S, unsigned Worker) {
                                 // Items finish out of order: some yield a while.
                                 for (int64_t i = 0; i < (Item * 7919) % 13; ++i)
                                   std::this_thread::yield();
                                 S.Item = Item;
                                 S.Worker = Worker;
                                 ++worked[static_cast<size_t>(Item)];
                               },
                               {nullptr, backups});
        int64_t expected = 0;
        pool.Run([&](int64_t Item, Slot& S) {
          EXPECT_EQ(Item, expected++);
          EXPECT_EQ(S.Item, Item) << "the slot holds the item's own result";
          EXPECT_LT(S.Worker, threads);
        });
        EXPECT_EQ(expected, kCount);
        pool.Finish();
        for (const std::atomic<int>& w : worked) {
          // A backup may run an item a second time; without backups each runs once.
          EXPECT_TRUE(backups ? w.load() >= 1 && w.load() <= 2 : w.load() == 1);
        }
      }
    }
  }
}

// The first run of item 0 is held up (its thread lost its core) until item 0 has been handed
// over: only a second run into the spare slot can hand it over, which an idle thread starts
// once the others have filled the slots.
TEST(OrderedPool, AnIdleThreadRunsTheOldestItemAgain) {
  std::mutex mutex;
  std::condition_variable changed;
  bool handedOver = false;
  std::atomic<int> runsOfFirst{0};
  OrderedPool<Slot> pool(30, 3, std::vector<Slot>(7),
                         [&](int64_t Item, Slot& S, unsigned Worker) {
                           S.Item = Item;
                           S.Worker = Worker;
                           if (Item != 0 || runsOfFirst++ > 0) return;
                           std::unique_lock<std::mutex> lock(mutex);
                           // A bound only so that a failure ends the test instead of hanging it.
                           changed.wait_for(lock, std::chrono::seconds(120),
                                            [&] { return handedOver; });
                           S.Item = -2;  // written after the handing over: must not reach Emit
                         },
                         {nullptr, true});
  int64_t expected = 0;
  pool.Run([&](int64_t Item, Slot& S) {
    EXPECT_EQ(Item, expected++);
    EXPECT_EQ(S.Item, Item);
    if (Item == 0) {
      std::lock_guard<std::mutex> lock(mutex);
      handedOver = true;
      changed.notify_all();
    }
  });
  EXPECT_EQ(expected, 30);
  EXPECT_EQ(runsOfFirst.load(), 2);
}

// The thread on item 0 is held up (as on a core that other work takes) until the others
// have filled every other slot: they take the items from the shared queue meanwhile, and
// the run completes. Threads that each took a fixed share (item w, w + threads, ...) would
// wait for slots that the held-up thread's turn keeps, and never get that far.
TEST(OrderedPool, OtherThreadsTakeMoreWhileOneIsHeldUp) {
  constexpr unsigned kThreads = 4;
  constexpr size_t kSlots = 2 * kThreads;
  std::mutex mutex;
  std::condition_variable changed;
  size_t othersDone = 0;
  OrderedPool<Slot> pool(40, kThreads, std::vector<Slot>(kSlots),
                         [&](int64_t Item, Slot& S, unsigned Worker) {
                           S.Item = Item;
                           S.Worker = Worker;
                           std::unique_lock<std::mutex> lock(mutex);
                           if (Item == 0) {
                             changed.wait(lock, [&] { return othersDone >= kSlots - 1; });
                           } else {
                             ++othersDone;
                             changed.notify_all();
                           }
                         });
  int64_t emitted = 0;
  pool.Run([&](int64_t Item, Slot&) { EXPECT_EQ(Item, emitted++); });
  EXPECT_EQ(emitted, 40);
}

TEST(OrderedPool, TheFirstErrorStopsTheRun) {
  struct Case {
    const char* Name;
    bool InWork;  // else in Emit
  };
  for (const Case& c : {Case{"work", true}, Case{"emit", false}}) {
    std::vector<int64_t> emitted;
    std::atomic<int64_t> highest{-1};
    {
      OrderedPool<Slot> pool(1000, 4, std::vector<Slot>(6), [&](int64_t Item, Slot& S, unsigned) {
        if (c.InWork && Item == 10) throw std::runtime_error("work 10");
        S.Item = Item;
        int64_t h = highest.load();
        while (Item > h && !highest.compare_exchange_weak(h, Item)) {
        }
      });
      try {
        pool.Run([&](int64_t Item, Slot&) {
          if (!c.InWork && Item == 10) throw std::runtime_error("emit 10");
          emitted.push_back(Item);
        });
        ADD_FAILURE() << c.Name << ": no exception";
      } catch (const std::runtime_error& E) {
        EXPECT_STREQ(E.what(), c.InWork ? "work 10" : "emit 10");
      }
    }
    // An Emit that fails had all before it; a failed item stops the run at once, so some of
    // the items before it may not be handed over.
    if (c.InWork) {
      EXPECT_LE(emitted.size(), 10u) << c.Name;
    } else {
      EXPECT_EQ(emitted.size(), 10u) << c.Name;
    }
    for (size_t i = 0; i < emitted.size(); ++i) EXPECT_EQ(emitted[i], static_cast<int64_t>(i));
    EXPECT_LT(highest.load(), 10 + 6 + 1) << c.Name << ": no worker ran past the slots";
  }
}

// OnStart runs once on each worker's own thread before that worker's first item (where a
// worker holds itself to a core), and never on the calling thread.
TEST(OrderedPool, EachWorkerStartsOnceBeforeItsFirstItem) {
  constexpr unsigned kThreads = 4;
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::atomic<int>> starts(kThreads);
  std::vector<std::thread::id> startedOn(kThreads);
  OrderedPool<Slot>::Options with;
  with.OnStart = [&](unsigned Worker) {
    ASSERT_LT(Worker, kThreads);
    startedOn[Worker] = std::this_thread::get_id();
    ++starts[Worker];
  };
  std::atomic<int> early{0};
  {
    OrderedPool<Slot> pool(
        200, kThreads, std::vector<Slot>(8),
        [&](int64_t Item, Slot& S, unsigned Worker) {
          if (starts[Worker].load() != 1 || startedOn[Worker] != std::this_thread::get_id()) {
            ++early;
          }
          S.Item = Item;
        },
        with);
    int64_t expected = 0;
    pool.Run([&](int64_t Item, Slot& S) {
      EXPECT_EQ(Item, expected++);
      EXPECT_EQ(S.Item, Item);
    });
  }
  EXPECT_EQ(early.load(), 0) << "an item ran on a worker that had not started";
  for (unsigned w = 0; w < kThreads; ++w) {
    EXPECT_EQ(starts[w].load(), 1) << w;
    EXPECT_NE(startedOn[w], caller) << w;
  }
}

TEST(OrderedPool, ItemsForTheCallerRunOnItInTurn) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> ranOn(50);
  OrderedPool<Slot> pool(50, 3, std::vector<Slot>(4),
                         [&](int64_t Item, Slot& S, unsigned Worker) {
                           ranOn[static_cast<size_t>(Item)] = std::this_thread::get_id();
                           S.Item = Item;
                           S.Worker = Worker;
                         },
                         {[](int64_t Item) { return Item % 5 == 0; }, false});
  int64_t expected = 0;
  pool.Run([&](int64_t Item, Slot& S) {
    EXPECT_EQ(Item, expected++);
    EXPECT_EQ(S.Item, Item);
    const bool own = Item % 5 == 0;
    EXPECT_EQ(ranOn[static_cast<size_t>(Item)] == caller, own) << Item;
    if (own) {
      EXPECT_EQ(S.Worker, 3u) << "the caller's worker number is the thread count";
    }
  });
  EXPECT_EQ(expected, 50);
}

}  // namespace
