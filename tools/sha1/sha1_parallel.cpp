#include "sha1/sha1_parallel.h"

#include <algorithm>

#include "pool/one_core_each.h"
#include "pool/ordered_pool.h"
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
  const unsigned threads = static_cast<unsigned>(std::min<size_t>(Jobs, count));
  // Workers run at most this far ahead of the printing, so results do not pile up.
  std::vector<Sha1Result> slots(static_cast<size_t>(threads) * 4);
  OrderedPool<Sha1Result> pool(
      static_cast<int64_t>(count), threads, std::move(slots),
      [&](int64_t Item, Sha1Result& Slot, unsigned) { Slot = hashOne(static_cast<size_t>(Item)); },
      // Standard input is the calling thread's, in its turn; skipped names need no work. No
      // backups: a file is read once (a named pipe could not be read again).
      {[&](int64_t Item) {
         const size_t i = static_cast<size_t>(Item);
         return Names[i] == "-" || skipped(i);
       },
       false, OneCoreEach(threads)});
  pool.Run([&](int64_t Item, Sha1Result& Slot) { Done(static_cast<size_t>(Item), Slot); });
}

}  // namespace norvane::tool
