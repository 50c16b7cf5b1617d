// Hashing a list of files on several threads, handing the results back in the list's order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norvane::tool {

struct Sha1Result {
  std::optional<std::string> Digest;  // 40 hex digits, or nothing with Error set
  std::string Error;
};

// Hashes every name of Names on up to Jobs threads (standard input, "-", on the calling
// thread, in order) and calls Done for each in the order of Names, on the calling thread,
// as soon as it and all before it are done. At most a few results wait at any time.
// Names whose entry in Skip is non-zero are not hashed (Done gets an empty result).
void HashInOrder(const std::vector<std::string>& Names, unsigned Jobs,
                 const std::function<void(size_t Index, const Sha1Result& Result)>& Done,
                 const std::vector<char>* Skip = nullptr);

}  // namespace norvane::tool
