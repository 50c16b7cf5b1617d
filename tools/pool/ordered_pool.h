// One ordered worker pool for the tool: items 0 .. Count - 1 worked on by a fixed number of
// threads that take the next item from one shared queue (so a thread on a free core takes
// more of them than one on a busy core), each into one of a fixed number of slots, and
// handed over on the calling thread in the items' order. Memory is fixed by the slots; a
// thread that would run further ahead than the slots allow waits for the calling thread.
// `sha1 -j` hashes its files on it, encrypt and decrypt their pieces of blocks.
//
// Handing over in order waits for the oldest item, and its thread may have lost its core
// to another process for a whole time slice, while the other threads have filled every
// slot. Where the work may run twice (it reads its input by position and writes only its
// slot), a pool made with Backups lets a thread that has nothing else to do run the oldest
// item again into a spare slot, and hands over whichever run ends first.
//
// A pool may also hold each worker to a core of its own when it starts (OnStart with
// pool/one_core_each.h), so that workers on cores that other processes keep busy still
// get their share of those cores.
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
  // Called by each worker with its number when it starts, before its first item.
  using StartFn = std::function<void(unsigned Worker)>;

  struct Options {
    CallerFn OnCaller = nullptr;
    // Whether an idle thread may run the oldest item again (see above); Slots then holds
    // one more slot, the spare.
    bool Backups = false;
    StartFn OnStart = nullptr;
  };

  // Starts Threads workers (at least one) over Slots (at least one; with Backups, two).
  OrderedPool(int64_t Count, unsigned Threads, std::vector<TSlot> Slots, WorkFn Work,
              Options With = {})
      : FCount(Count),
        FThreadCount(Threads == 0 ? 1 : Threads),
        FWork(std::move(Work)),
        FOnCaller(std::move(With.OnCaller)),
        FOnStart(std::move(With.OnStart)),
        FSlots(std::move(Slots)) {
    const size_t least = With.Backups ? 2 : 1;
    if (FSlots.size() < least) FSlots.resize(least);
    if (With.Backups) {
      FSpare = std::move(FSlots.back());
      FSlots.pop_back();
      FBackups = true;
    }
    FState.assign(FSlots.size(), kFree);
    FThreads.reserve(FThreadCount);
    for (unsigned w = 0; w < FThreadCount; ++w) FThreads.emplace_back([this, w] { Worker(w); });
  }

  ~OrderedPool() { Finish(); }

  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Stops the workers and waits for them: a worker still on an item finishes it first.
  // After this no thread but the caller's touches the slots.
  void Finish() {
    Stop();
    for (std::thread& t : FThreads) {
      if (t.joinable()) t.join();
    }
  }

  // Hands every item to Emit in order. The first exception of a worker or of Emit stops the
  // rest and leaves here.
  void Run(const EmitFn& Emit) {
    for (int64_t item = 0; item < FCount; ++item) {
      const size_t s = SlotOf(item);
      TSlot* from = &FSlots[s];
      if (OnCaller(item)) {
        FWork(item, FSlots[s], FThreadCount);
      } else {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [&] { return FError || FState[s] == kReady || SpareHolds(item); });
        if (FError) std::rethrow_exception(FError);
        if (FState[s] != kReady) from = &FSpare;
      }
      try {
        Emit(item, *from);
      } catch (...) {
        Stop();
        throw;
      }
      {
        std::lock_guard<std::mutex> lock(FMutex);
        // A slot whose first run is still going is free once that run ends.
        FState[s] = FState[s] == kTaken ? kOrphan : kFree;
        if (FBackupItem == item && !FBackupBusy) FBackupItem = -1;
        FEmitted = item + 1;
      }
      FChanged.notify_all();
    }
  }

  // The slots (the spare last), for a caller that wipes them once Finish is done.
  std::vector<TSlot*> AllSlots() {
    std::vector<TSlot*> all;
    for (TSlot& slot : FSlots) all.push_back(&slot);
    if (FBackups) all.push_back(&FSpare);
    return all;
  }

 private:
  // kOrphan: handed over from the spare while its first run still writes it.
  enum : unsigned char { kFree, kTaken, kReady, kOrphan };

  size_t SlotOf(int64_t Item) const {
    return static_cast<size_t>(Item % static_cast<int64_t>(FSlots.size()));
  }
  bool OnCaller(int64_t Item) const { return FOnCaller && FOnCaller(Item); }
  // Under FMutex: the spare holds the finished backup run of Item.
  bool SpareHolds(int64_t Item) const { return FBackupItem == Item && !FBackupBusy && FBackupDone; }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
  }

  // Under FMutex: whether a backup of the oldest item can start now.
  bool CanBackUp() const {
    if (!FBackups || FBackupItem != -1 || FEmitted >= FCount) return false;
    return !OnCaller(FEmitted) && FState[SlotOf(FEmitted)] == kTaken;
  }

  void Worker(unsigned W) {
    if (FOnStart) FOnStart(W);
    for (;;) {
      int64_t item;
      bool backup = false;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
          if (FStop || FError) return;
          while (FNext < FCount && OnCaller(FNext)) ++FNext;
          // The item's slot is free once the item as many before it was handed over and
          // its run is over.
          if (FNext < FCount && FNext < FEmitted + static_cast<int64_t>(FSlots.size()) &&
              FState[SlotOf(FNext)] == kFree) {
            break;
          }
          if (CanBackUp()) {
            backup = true;
            break;
          }
          if (FNext >= FCount && !FBackups) return;
          if (FEmitted >= FCount) return;
          FChanged.wait(lock);
        }
        if (backup) {
          item = FEmitted;
          FBackupItem = item;
          FBackupBusy = true;
          FBackupDone = false;
        } else {
          item = FNext++;
          FState[SlotOf(item)] = kTaken;
        }
      }
      std::exception_ptr error;
      try {
        FWork(item, backup ? FSpare : FSlots[SlotOf(item)], W);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(FMutex);
        if (error && !FError) FError = error;
        if (backup) {
          FBackupBusy = false;
          FBackupDone = true;
          // Handed over from the first run meanwhile: the spare is free again.
          if (FEmitted > item) FBackupItem = -1;
        } else {
          unsigned char& state = FState[SlotOf(item)];
          state = state == kOrphan ? kFree : kReady;
        }
      }
      FChanged.notify_all();
      if (error) return;
    }
  }

  int64_t FCount;
  unsigned FThreadCount;
  WorkFn FWork;
  CallerFn FOnCaller;
  StartFn FOnStart;
  std::vector<TSlot> FSlots;
  TSlot FSpare{};
  bool FBackups = false;
  std::vector<unsigned char> FState;  // per slot, under FMutex
  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::exception_ptr FError;
  int64_t FNext = 0;         // the next item a worker takes
  int64_t FEmitted = 0;      // items handed to Emit so far
  int64_t FBackupItem = -1;  // the item the spare is for, or -1
  bool FBackupBusy = false;  // a backup run writes the spare
  bool FBackupDone = false;  // the spare holds the finished run of FBackupItem
  bool FStop = false;
};

}  // namespace norvane::tool
