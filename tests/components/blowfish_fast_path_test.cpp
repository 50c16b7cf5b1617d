// The Blowfish fast paths (the key expansion, ECB over many blocks, CBC and 8-bit CFB) on
// every path the machine can run: the key set-up against OpenSSL's, each table of routines
// against the generic one, and the modes against the one-block Encrypt and Decrypt
// driven block by block and byte by byte as the modes are defined.
#if NORVANE_HAVE_PEERS
#include <openssl/blowfish.h>
#endif

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "norvane/components/blowfish_kernels.h"
#include "norvane/components/dcp_blowfish.h"
#include "norvane/host/cpu_features.h"
#include "norvane/host/exception.h"
#include "norvane/host/kernel_choice.h"
#include "tests/support/cpu_paths.h"

namespace norvane {
namespace {

using TBytes = std::vector<uint8_t>;

// Keeps the low 8 bits of one draw per byte. The generators have fixed seeds, so a failure repeats
// with the same data as long as the order of the draws is unchanged.
TBytes RandomBytes(std::mt19937& Rng, size_t Count) {
  TBytes Bytes(Count);
  for (uint8_t& b : Bytes) b = static_cast<uint8_t>(Rng());
  return Bytes;
}

// A Blowfish whose chaining vector the test can read, with the modes restated over the
// one-block Encrypt and Decrypt.
class TProbe : public TDCP_blowfish {
 public:
  TBytes Chain() const { return TBytes(ChainVector, ChainVector + 8); }

  // Each block is XORed with the chaining vector and enciphered, and the result is the next
  // vector. The vector is the cipher's own, so it carries over to the next call. A negative Size
  // such as -3 gives no blocks, and the tail loop doesn't run either.
  void RefEncryptCBC(const uint8_t* In, uint8_t* Out, int32_t Size) {
    uint8_t T[8];
    for (int32_t k = 0; k < Size / 8; ++k) {
      for (int j = 0; j < 8; ++j) T[j] = In[8 * k + j] ^ ChainVector[j];
      Encrypt(T, T);
      std::memcpy(Out + 8 * k, T, 8);
      std::memcpy(ChainVector, T, 8);
    }
    RefTail(In, Out, Size);
  }
  void RefDecryptCBC(const uint8_t* In, uint8_t* Out, int32_t Size) {
    uint8_t T[8], C[8];
    for (int32_t k = 0; k < Size / 8; ++k) {
      // The ciphertext is set aside before Out is written, because it is the next chaining vector
      // and In may be the same memory as Out.
      std::memcpy(C, In + 8 * k, 8);
      Decrypt(C, T);
      for (int j = 0; j < 8; ++j) Out[8 * k + j] = T[j] ^ ChainVector[j];
      std::memcpy(ChainVector, C, 8);
    }
    RefTail(In, Out, Size);
  }
  // Each byte costs one block encryption of the chaining vector, of which only the first byte is
  // used. The vector then moves up by one byte and takes in the ciphertext byte: the output when
  // enciphering, the input when deciphering.
  void RefCFB(const uint8_t* In, uint8_t* Out, int32_t Size, bool Deciphering) {
    uint8_t T[8];
    for (int32_t i = 0; i < Size; ++i) {
      // Read before Out[i] is written, so that deciphering in place still feeds back the
      // ciphertext.
      const uint8_t Source = In[i];
      Encrypt(ChainVector, T);
      Out[i] = Source ^ T[0];
      // The two ranges overlap by six bytes, which memcpy doesn't allow.
      std::memmove(ChainVector, ChainVector + 1, 7);
      ChainVector[7] = Deciphering ? Source : Out[i];
    }
  }

 private:
  // The bytes after the last whole block are XORed with the enciphered chaining vector, which
  // stays as it is. With Size 13 that is bytes 8 to 12. It must run after the whole blocks, and
  // serves both directions since the vector is then the last ciphertext block in either.
  void RefTail(const uint8_t* In, uint8_t* Out, int32_t Size) {
    const int32_t Rest = Size % 8, At = Size - Rest;
    if (Rest == 0) return;
    uint8_t T[8];
    Encrypt(ChainVector, T);
    for (int32_t j = 0; j < Rest; ++j) Out[At + j] = In[At + j] ^ T[j];
  }
};

#if NORVANE_HAVE_PEERS
TEST(BlowfishFastPath, KeyExpansionMatchesOpenSsl) {
  std::mt19937 Rng(1993);
  for (int KeyBytes = 1; KeyBytes <= 56; ++KeyBytes) {
    const TBytes Key = RandomBytes(Rng, static_cast<size_t>(KeyBytes));
    uint32_t P[18], S[4][256];
    // The length here is in bytes, whereas Init takes bits. The range covers each length from 1
    // byte to 56, so keys that repeat unevenly over the 18 words of P are included.
    detail::BlowfishExpandKey(Key.data(), KeyBytes, P, S);
    BF_KEY Theirs;
    BF_set_key(&Theirs, KeyBytes, Key.data());
    for (int i = 0; i < 18; ++i) ASSERT_EQ(P[i], Theirs.P[i]) << KeyBytes;
    // OpenSSL keeps the four boxes as one run of 1024 words: word 300 is S[1][44].
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(S[i / 256][i % 256], Theirs.S[i]) << KeyBytes;
  }
}
#endif

// Every table of routines the processor can run against the generic one, called directly,
// whatever the first-use measurement chose for the component.
TEST(BlowfishFastPath, EveryImplementationAgreesOnEveryRoutine) {
  detail::TKernelChoice& Choice = detail::BlowfishKernelChoice();
  // Option 0 is the yardstick for the others, so the test stops here if it isn't the generic
  // table.
  ASSERT_STREQ(Choice.Option(0).Name, "generic");
  const auto& Generic = *static_cast<const detail::TBlowfishKernels*>(Choice.Option(0).Table);
  std::mt19937 Rng(64);
  const TBytes Key = RandomBytes(Rng, 16);
  uint32_t P[18], S[4][256];
  detail::BlowfishExpandKey(Key.data(), 16, P, S);
  using TBlocks = detail::TBlowfishBlocks detail::TBlowfishKernels::*;
  using TChained = detail::TBlowfishChained detail::TBlowfishKernels::*;
  // Pointers to members let one loop call the same routine from two tables.
  const TBlocks Blocks[] = {&detail::TBlowfishKernels::EncryptBlocks,
                            &detail::TBlowfishKernels::DecryptBlocks};
  // CBC over whole blocks (true), 8-bit CFB over every byte.
  const std::pair<TChained, bool> Chained[] = {{&detail::TBlowfishKernels::EncryptCbcBlocks, true},
                                               {&detail::TBlowfishKernels::DecryptCbcBlocks, true},
                                               {&detail::TBlowfishKernels::EncryptCfb8, false},
                                               {&detail::TBlowfishKernels::DecryptCfb8, false}};
  for (size_t i = 1; i < Choice.Count(); ++i) {
    const detail::TKernelOption& O = Choice.Option(i);
    // A table for instructions this processor lacks can't be called, so it is logged and left out
    // rather than failed.
    if (!Choice.Runnable(i)) {
      GTEST_LOG_(INFO) << "not run here: " << O.Name;
      continue;
    }
    // Puts into the test report which tables were really compared on this machine.
    RecordProperty(std::string("compared_") + O.Name, "yes");
    const auto& K = *static_cast<const detail::TBlowfishKernels*>(O.Table);
    // 47, 48 and 49 lie around six blocks and 64 is eight. Sizes below 8 give the block routines a
    // count of zero.
    for (size_t Size : {0, 1, 7, 8, 9, 47, 48, 49, 64, 1000}) {
      SCOPED_TRACE(std::string(O.Name) + ", " + std::to_string(Size) + " bytes");
      const TBytes In = RandomBytes(Rng, Size), Chain = RandomBytes(Rng, 8);
      for (const TBlocks F : Blocks) {
        // Both outputs start as zeros, so bytes past the last whole block agree unless one routine
        // writes there.
        TBytes OutG(Size), OutK(Size);
        (Generic.*F)(P, S, In.data(), OutG.data(), Size / 8);
        (K.*F)(P, S, In.data(), OutK.data(), Size / 8);
        ASSERT_EQ(OutG, OutK);
      }
      for (const auto& [F, PerBlock] : Chained) {
        // The routines advance the chaining vector in place, so each gets its own copy of the same
        // start.
        TBytes OutG(Size), OutK(Size), ChainG = Chain, ChainK = Chain;
        // The unit of the count differs: 49 bytes are 6 for CBC and 49 for CFB.
        const size_t Count = PerBlock ? Size / 8 : Size;
        (Generic.*F)(P, S, In.data(), OutG.data(), Count, ChainG.data());
        (K.*F)(P, S, In.data(), OutK.data(), Count, ChainK.data());
        ASSERT_EQ(OutG, OutK);
        // A wrong final vector wouldn't show in this output, only in that of a following call.
        ASSERT_EQ(ChainG, ChainK);
      }
    }
  }
}

// The mode tests run out of place and in place, on every instruction-set path, over sizes
// that cover the 6-block and 8-block batches, their remainders and the partial last block.
class BlowfishModes : public ::testing::TestWithParam<std::tuple<bool, test::TCpuPath>> {
 protected:
  // Path is a member, so it is in place before this runs and lasts until the fixture is destroyed,
  // which covers both Init calls and the test body.
  void SetUp() override {
    if (!Path.Taken) {
      GTEST_SKIP() << "this machine does not take the " << std::get<1>(GetParam()).Name << " path";
    }
    const TBytes Key = RandomBytes(Rng, 16);
    // Both ciphers get the same key, given as 128 bits, and no vector, so they start from the same
    // derived one and any later difference comes from the modes.
    Fast.Init(Key.data(), 128, nullptr);
    Ref.Init(Key.data(), 128, nullptr);
  }
  // 0 and -3 must do nothing. The others mix whole blocks and tails: 100 is 12 blocks and 4 bytes,
  // 257 is 32 blocks and 1 byte.
  static std::vector<int32_t> Sizes() {
    return {0, -3, 1, 5, 7, 8, 9, 13, 31, 32, 33, 63, 64, 65, 100, 257, 1000};
  }
  // Applies Op to a copy of In: in place when the parameter says so.
  template <typename TOp>
  TBytes Run(const TBytes& In, TOp Op) {
    // The fill makes a byte that Op fails to write stand out in the comparison.
    TBytes Out(In.size(), 0xA5);
    if (std::get<0>(GetParam())) {
      Out = In;
      Op(Out.data(), Out.data());
    } else {
      Op(In.data(), Out.data());
    }
    return Out;
  }

  test::TOnCpuPath Path{std::get<1>(GetParam())};
  std::mt19937 Rng{42};
  TProbe Fast, Ref;
};

TEST_P(BlowfishModes, EcbBlocksMatchOneBlockCalls) {
  // 130 blocks are 16 batches of eight and 2 over, or 21 batches of six and 4 over.
  for (int32_t Blocks : {0, 1, 3, 4, 5, 9, 130}) {
    const TBytes In = RandomBytes(Rng, 8 * static_cast<size_t>(Blocks));
    for (bool Encrypting : {true, false}) {
      const TBytes Actual = Run(In, [&](const uint8_t* I, uint8_t* O) {
        Encrypting ? Fast.EncryptECBBlocks(I, O, Blocks) : Fast.DecryptECBBlocks(I, O, Blocks);
      });
      TBytes Expected(In.size());
      for (int32_t k = 0; k < Blocks; ++k) {
        Encrypting ? Ref.EncryptECB(&In[8 * k], &Expected[8 * k])
                   : Ref.DecryptECB(&In[8 * k], &Expected[8 * k]);
      }
      ASSERT_EQ(Actual, Expected) << Blocks << " blocks";
    }
  }
}

TEST_P(BlowfishModes, ChainedModesMatchTheReferenceAcrossCalls) {
  enum { kCbcEnc, kCbcDec, kCfbEnc, kCfbDec };
  for (int Mode : {kCbcEnc, kCbcDec, kCfbEnc, kCfbDec}) {
    // Both go back to the start vector once per mode and not per size, so an error in the vector
    // after one call also spoils the calls after it.
    Fast.Reset();
    Ref.Reset();
    // Several calls in a row, so that the chaining vector carries over between them.
    for (int32_t Size : Sizes()) {
      // A negative size needs an empty buffer; converted to size_t unclamped, -3 would ask for an
      // enormous one.
      const TBytes In = RandomBytes(Rng, static_cast<size_t>(std::max(Size, 0)));
      const TBytes Actual = Run(In, [&](const uint8_t* I, uint8_t* O) {
        switch (Mode) {
          case kCbcEnc:
            Fast.EncryptCBC(I, O, Size);
            break;
          case kCbcDec:
            Fast.DecryptCBC(I, O, Size);
            break;
          case kCfbEnc:
            Fast.EncryptCFB(I, O, Size);
            break;
          default:
            Fast.DecryptCFB(I, O, Size);
            break;
        }
      });
      TBytes Expected = In;
      switch (Mode) {
        case kCbcEnc:
          Ref.RefEncryptCBC(In.data(), Expected.data(), Size);
          break;
        case kCbcDec:
          Ref.RefDecryptCBC(In.data(), Expected.data(), Size);
          break;
        case kCfbEnc:
          Ref.RefCFB(In.data(), Expected.data(), Size, false);
          break;
        default:
          Ref.RefCFB(In.data(), Expected.data(), Size, true);
          break;
      }
      ASSERT_EQ(Actual, Expected) << "mode " << Mode << ", size " << Size;
      // Compared after each call, so a wrong vector is reported at the size that caused it.
      ASSERT_EQ(Fast.Chain(), Ref.Chain()) << "mode " << Mode << ", size " << Size;
    }
  }
}

TEST_P(BlowfishModes, DecipheringRestoresWhatWasEnciphered) {
  // 1029 bytes are 128 blocks and a tail of 5, so the CBC round trip covers the partial block as
  // well.
  const TBytes Plain = RandomBytes(Rng, 1029);
  const auto Size = static_cast<int32_t>(Plain.size());
  Fast.Reset();
  const TBytes Cbc = Run(Plain, [&](const uint8_t* I, uint8_t* O) { Fast.EncryptCBC(I, O, Size); });
  // Deciphering must start from the vector that enciphering started from, and the call before has
  // moved it.
  Fast.Reset();
  EXPECT_EQ(Run(Cbc, [&](const uint8_t* I, uint8_t* O) { Fast.DecryptCBC(I, O, Size); }), Plain);
  Fast.Reset();
  const TBytes Cfb = Run(Plain, [&](const uint8_t* I, uint8_t* O) { Fast.EncryptCFB(I, O, Size); });
  Fast.Reset();
  EXPECT_EQ(Run(Cfb, [&](const uint8_t* I, uint8_t* O) { Fast.DecryptCFB(I, O, Size); }), Plain);
}

// The block calls have their own check for a key: a cipher that never saw Init must throw in both
// directions.
TEST(BlowfishFastPath, EcbBlocksNeedAKey) {
  TDCP_blowfish Cipher;
  uint8_t Block[8] = {};
  EXPECT_THROW(Cipher.EncryptECBBlocks(Block, Block, 1), Exception);
  EXPECT_THROW(Cipher.DecryptECBBlocks(Block, Block, 1), Exception);
}

// Each path is run both ways. The two parts of the name keep the cases distinct, which GoogleTest
// requires.
INSTANTIATE_TEST_SUITE_P(Placement, BlowfishModes,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(test::kBlowfishPaths)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param) ? "InPlace" : "OutOfPlace") +
                                  test::TestName(std::get<1>(Info.param));
                         });

}  // namespace
}  // namespace norvane
