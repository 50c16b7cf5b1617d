/*
 * Worker threads take names by a shared index and store each result in its slot, while the calling
 * thread walks the slots in order and passes them to Done. One mutex guards the index, the slots,
 * the ready flags and the stop flag, and one condition variable signals every change. With one job
 * or at most one name, no thread is started.
 */
#include "sha1/sha1_parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sha1/sha1_common.h"

namespace norvane::tool {

void HashInOrder(const std::vector<std::string>& Names, unsigned Jobs,
                 const std::function<void(size_t Index, const Sha1Result& Result)>& Done,
                 const std::vector<char>* Skip) {
  const size_t count = Names.size();
  auto skipped = [Skip](size_t Index) { return Skip != nullptr && (*Skip)[Index] != 0; };
  auto hashOne = [&Names, &skipped](size_t Index) {
    Sha1Result result;
    if (!skipped(Index)) result.Digest = Sha1OfFile(Names[Index], result.Error);
    return result;
  };
  if (Jobs <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) Done(i, hashOne(i));
    return;
  }
  std::vector<Sha1Result> results(count);
  std::vector<char> ready(count, 0);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;     // the next name a worker takes
  size_t printed = 0;  // names handed to Done so far
  // Workers run at most this far ahead of the printing, so results do not pile up.
  const size_t window = static_cast<size_t>(Jobs) * 4;
  bool stop = false;

  auto worker = [&] {
    for (;;) {
      size_t index;
      {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
          // Standard input is the calling thread's; skipped names need no work.
          while (next < count && (Names[next] == "-" || skipped(next))) ++next;
          if (stop || next >= count) return;
          // With 4 jobs the window is 16: while printed is 0, indexes 0 to 15 can be taken and 16
          // waits until printed is 1. The name the calling thread waits for is always inside the
          // window, so the two sides cannot block each other.
          if (next < printed + window) break;
          changed.wait(lock);
        }
        index = next++;
      }
      Sha1Result result = hashOne(index);
      {
        std::lock_guard<std::mutex> lock(mutex);
        results[index] = std::move(result);
        ready[index] = 1;
      }
      // Wakes all, because workers and the calling thread wait on the same variable for different
      // conditions.
      changed.notify_all();
    }
  };
  const unsigned threads = static_cast<unsigned>(std::min<size_t>(Jobs, count));
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  // Stops and joins the workers on every way out, also when Done throws. It is declared after all
  // that the workers use, so it is destroyed before them.
  struct Joiner {
    std::vector<std::thread>& Pool;
    std::mutex& Mutex;
    bool& Stop;
    std::condition_variable& Changed;
    ~Joiner() {
      {
        std::lock_guard<std::mutex> lock(Mutex);
        Stop = true;
      }
      Changed.notify_all();
      for (auto& t : Pool) t.join();
    }
  } joiner{pool, mutex, stop, changed};

  for (size_t i = 0; i < count; ++i) {
    Sha1Result result;
    if (Names[i] == "-" || skipped(i)) {
      result = hashOne(i);
    } else {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return ready[i] != 0; });
      result = std::move(results[i]);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      printed = i + 1;
    }
    // Room is made before Done runs, so workers go on hashing during a slow Done, which is called
    // without the lock.
    changed.notify_all();
    Done(i, result);
  }
}

}  // namespace norvane::tool
