// One ordered worker pool for the tool: items 0 .. Count - 1 worked on by a fixed number of
// threads that take the next item from one shared queue (so a thread on a free core takes
// more of them than one on a busy core), each into one of a fixed number of slots, and
// handed over on the calling thread in the items' order. Memory is fixed by the slots; a
// thread that would run further ahead than the slots allow waits for the calling thread.
// `sha1 -j` hashes its files on it, encrypt and decrypt their pieces of blocks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norvane::tool {

template <class TSlot>
class OrderedPool {
 public:
  // Work(item, slot, worker) fills the slot for the item; worker (0 .. Threads - 1) tells
  // which thread runs it, for state that each thread keeps of its own.
  using WorkFn = std::function<void(int64_t Item, TSlot& Slot, unsigned Worker)>;
  // Emit(item, slot) takes the result over on the calling thread; the slot is reused after.
  using EmitFn = std::function<void(int64_t Item, TSlot& Slot)>;
  // Items for which OnCaller is true are worked on by the calling thread, in their turn (the
  // workers pass over them): for work that must keep the order, such as reading standard
  // input. Work then gets the worker number Threads.
  using CallerFn = std::function<bool(int64_t Item)>;

  // Starts Threads workers (at least one) over Slots (at least one).
  OrderedPool(int64_t Count, unsigned Threads, std::vector<TSlot> Slots, WorkFn Work,
              CallerFn OnCaller = nullptr)
      : FCount(Count),
        FThreadCount(Threads == 0 ? 1 : Threads),
        FWork(std::move(Work)),
        FOnCaller(std::move(OnCaller)),
        FSlots(std::move(Slots)),
        FState(FSlots.empty() ? 1 : FSlots.size()) {
    if (FSlots.empty()) FSlots.resize(1);
    FThreads.reserve(FThreadCount);
    for (unsigned w = 0; w < FThreadCount; ++w) FThreads.emplace_back([this, w] { Worker(w); });
  }

  ~OrderedPool() { Finish(); }

  // Stops the workers and waits for them: a worker still on an item finishes it first.
  // After this no thread but the caller's touches the slots.
  void Finish() {
    Stop();
    for (std::thread& t : FThreads) {
      if (t.joinable()) t.join();
    }
  }

  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Hands every item to Emit in order. The first exception of a worker or of Emit stops the
  // rest and leaves here.
  void Run(const EmitFn& Emit) {
    for (int64_t item = 0; item < FCount; ++item) {
      const size_t s = SlotOf(item);
      if (OnCaller(item)) {
        FWork(item, FSlots[s], FThreadCount);
      } else {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [&] { return FError || FState[s] == kReady; });
        if (FError) std::rethrow_exception(FError);
      }
      try {
        Emit(item, FSlots[s]);
      } catch (...) {
        Stop();
        throw;
      }
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FState[s] = kFree;
        FEmitted = item + 1;
      }
      FChanged.notify_all();
    }
  }

  // The slots, for a caller that wipes them once Finish is done.
  std::vector<TSlot>& Slots() { return FSlots; }

 private:
  enum : unsigned char { kFree, kTaken, kReady };

  size_t SlotOf(int64_t Item) const {
    return static_cast<size_t>(Item % static_cast<int64_t>(FSlots.size()));
  }
  bool OnCaller(int64_t Item) const { return FOnCaller && FOnCaller(Item); }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
  }

  void Worker(unsigned W) {
    for (;;) {
      int64_t item;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
          if (FStop || FError) return;
          while (FNext < FCount && OnCaller(FNext)) ++FNext;
          if (FNext >= FCount) return;
          // The item's slot is free once the item as many before it was handed over.
          if (FNext < FEmitted + static_cast<int64_t>(FSlots.size())) break;
          FChanged.wait(lock);
        }
        item = FNext++;
        FState[SlotOf(item)] = kTaken;
      }
      std::exception_ptr error;
      try {
        FWork(item, FSlots[SlotOf(item)], W);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(FMutex);
        if (error && !FError) FError = error;
        FState[SlotOf(item)] = kReady;
      }
      FChanged.notify_all();
      if (error) return;
    }
  }

  int64_t FCount;
  unsigned FThreadCount;
  WorkFn FWork;
  CallerFn FOnCaller;
  std::vector<TSlot> FSlots;
  std::vector<unsigned char> FState;  // per slot, under FMutex
  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::exception_ptr FError;
  int64_t FNext = 0;     // the next item a worker takes
  int64_t FEmitted = 0;  // items handed to Emit so far
  bool FStop = false;
};

}  // namespace norvane::tool
