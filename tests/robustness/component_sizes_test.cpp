// Sizes of 0 or less given to the Blowfish modes: nothing is written, and the chaining
// vector is where it was (what follows enciphers as if the call had not been made).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "norvane/components/dcp_blowfish.h"

namespace norvane {
namespace {

using Mode = void (TDCP_blowfish::*)(const void*, void*, int32_t);

TEST(ComponentSizes, BlowfishModesIgnoreSizesOfZeroOrLess) {
  const Mode Modes[] = {&TDCP_blowfish::EncryptCBC, &TDCP_blowfish::DecryptCBC,
                        &TDCP_blowfish::EncryptCFB, &TDCP_blowfish::DecryptCFB};
  const std::vector<uint8_t> Plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const Mode M : Modes) {
    for (const int32_t Size : {0, -1, -8, INT32_MIN}) {
      SCOPED_TRACE(Size);
      TDCP_blowfish Reference, Cipher;
      Reference.InitStr("sizes");
      Cipher.InitStr("sizes");
      std::vector<uint8_t> Dest(16, 0xEE);
      (Cipher.*M)(Plain.data(), Dest.data(), Size);
      EXPECT_EQ(Dest, std::vector<uint8_t>(16, 0xEE));
      std::vector<uint8_t> Want(16), Got(16);
      (Reference.*M)(Plain.data(), Want.data(), 16);
      (Cipher.*M)(Plain.data(), Got.data(), 16);
      EXPECT_EQ(Got, Want);
    }
  }
}

}  // namespace
}  // namespace norvane
