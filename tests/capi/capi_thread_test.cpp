// The C interface's last error is per thread, and handles on different threads do not
// disturb each other.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "norvane/capi/norvane_c.h"

namespace {

// The two threads provoke different failures, so a last error shared between them would give both
// the same code and break at least one expectation.
TEST(CApiThreads, EachThreadKeepsItsOwnLastError) {
  std::atomic<int> Ready{0};
  std::vector<std::string> Seen(2);
  std::vector<int> Codes(2);
  auto Run = [&](int Index) {
    if (Index == 0) {
      nv_sha1* Hash = nullptr;
      nv_sha1_create(&Hash);
      nv_sha1_burn(Hash);
      nv_sha1_update(Hash, "x", 1);  // "SHA1: Not initialized"
      // This call comes after the failed update, yet the update's message is expected below: a
      // successful destroy must leave the last error alone.
      nv_sha1_destroy(Hash);
    } else {
      nv_table_cell(300, 0, nullptr);  // invalid argument
    }
    // Both failures have happened before either thread reads its own.
    ++Ready;
    while (Ready.load() < 2) std::this_thread::yield();
    Codes[Index] = nv_last_error_code();
    Seen[Index] = nv_last_error_message();
  };
  std::thread A(Run, 0);
  std::thread B(Run, 1);
  A.join();
  B.join();
  EXPECT_EQ(Codes[0], NV_E_EXCEPTION);
  EXPECT_EQ(Seen[0], "SHA1: Not initialized");
  EXPECT_EQ(Codes[1], NV_E_INVALID_ARGUMENT);
  EXPECT_EQ(Seen[1], "value is NULL");
}

TEST(CApiThreads, HandlesOnSeveralThreadsGiveTheSameResults) {
  const std::string Text(1000, 'q');
  std::vector<std::string> Lines(4);
  std::vector<std::thread> Threads;
  for (size_t i = 0; i < Lines.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    // Each thread writes only its own element of Lines, which is read after the joins.
    Threads.emplace_back([&, i] {
      nv_cipher* Cipher = nullptr;
      nv_cipher_create(&Cipher);
      nv_cipher_set_mode(Cipher, NV_MODE_CBC);
      const uint8_t Iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      nv_cipher_set_iv(Cipher, Iv);
      for (int Round = 0; Round < 20; ++Round) {
        size_t Len = 0;
        // Asked again each round, since the encrypt call is given Len as its output and may change
        // it.
        nv_cipher_string_size(Cipher, Text.size(), &Len);
        std::string Line(Len, '\0');
        nv_cipher_encrypt_string(Cipher, Text.data(), Text.size(), "thread-key", 10, Line.data(),
                                 Line.size(), &Len);
        Lines[i] = Line;
      }
      nv_cipher_destroy(Cipher);
    });
  }
  for (auto& T : Threads) T.join();
  for (const auto& Line : Lines) EXPECT_EQ(Line, Lines[0]);
  // Four empty lines would also be equal, so the comparison alone would pass if every call failed.
  EXPECT_FALSE(Lines[0].empty());
}

}  // namespace
