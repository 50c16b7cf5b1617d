/*
 * Runs TZavidizCipher's four in-place operations, on buffers and on streams, and compares bytes,
 * stream position and key schedule with a reference encipherment or with the input. In a chained
 * mode the last 8 bytes of the enciphered data hold the IV: a buffer gives up its last block for
 * it, a stream grows by 8 bytes, and deciphering takes the IV from there. The tests also pin the
 * order of the checks, which is size first, then key, then IV. A stream is worked on from its
 * current position, so a test has to set the position again between enciphering and deciphering.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/memory_stream.h"
#include "test_support.h"

namespace norvane {
namespace {

using test::Bytes;
using test::Contents;
using test::kAllModes;
using test::ModeName;

// ECB is left out because it carries no IV, so the tests that look at the IV slot loop over these
// three only.
constexpr TCipherMode kChainedModes[] = {cmCBC, cmCFB, cmOFB};
const std::string kModesKey = "correct horse battery";
// The exact text of the exception CipherStream raises for an unset IV; it is compared character by
// character, so its wording has to match the library's.
const char kNoIv[] = "You must set and Initialization Vector in this mode of operation.";
const char kShortKey[] = "WARNING!: Zavidiz Cypher requires a key of at least six characters.";

// Replaces whatever the stream held and leaves it at position 0. Without the rewind the position
// would stay at the end, and the next operation would find zero bytes to work on.
void Fill(TMemoryStream& s, const Bytes& b) {
  s.Clear();
  s.WriteBuffer(b.data(), static_cast<int32_t>(b.size()));
  s.SetPosition(0);
}

// Copies the schedule, so a snapshot taken before a call can be compared with the state after it.
std::vector<uint32_t> SubKeys(const TZavidizCipher& z) {
  return std::vector<uint32_t>(std::begin(z.KeySchedule->SubKeys),
                               std::end(z.KeySchedule->SubKeys));
}

// Every mode, over buffers and streams, against the block-by-block reference and back,
// with random keys, IVs and lengths.
TEST(CipherModes, RoundTripsMatchTheReference) {
  // A fixed seed gives the same keys, IVs and lengths on each run, so a failure can be repeated.
  std::mt19937 Rng(20261222);
  for (const TCipherMode Mode : kAllModes) {
    SCOPED_TRACE(ModeName(Mode));
    for (int Trial = 0; Trial < 12; ++Trial) {
      const std::string Key = test::RandomKey(Rng);
      const TDataBlock Iv = test::RandomIv(Rng);
      // Gives 1 to 40 blocks. The length is a multiple of 8, as the size check demands, and the
      // one-block case leaves a chained buffer with an IV slot and no data.
      const size_t Blocks = 1 + Rng() % 40;
      const Bytes Plain = test::RandomBytes(Rng, 8 * Blocks);
      TZavidizCipher z;
      z.CipherMode = Mode;
      z.InitVect = Iv;

      // Stream: all the blocks are data, the IV is appended.
      TMemoryStream s;
      Fill(s, Plain);
      ASSERT_EQ(z.CipherStream(s, Key), crOK);
      EXPECT_EQ(s.Position(), s.Size());
      const Bytes Ciphered = Contents(s);
      EXPECT_EQ(Ciphered, test::ReferenceEncipher(Key, Mode, Iv, Plain));
      TZavidizCipher Other;  // the IV comes from the data, not from the object
      Other.CipherMode = Mode;
      // CipherStream left the position at the end; from there the remaining length would be 0 and
      // the result crMinSizeError.
      s.SetPosition(0);
      ASSERT_EQ(Other.DecipherStream(s, Key), crOK);
      EXPECT_EQ(Contents(s), Plain);
      EXPECT_EQ(s.Position(), s.Size());

      // Buffer: in a chained mode the last block is the IV's slot.
      Bytes b = Plain;
      ASSERT_EQ(z.CipherBuffer(b.data(), static_cast<int32_t>(b.size()), Key), crOK);
      if (Mode == cmECB) {
        EXPECT_EQ(b, Ciphered);
      } else {
        // With 3 blocks, for example, bytes 0 to 15 are enciphered and bytes 16 to 23 are
        // overwritten by the IV, which is the same result as enciphering a 16-byte stream.
        const Bytes Data(Plain.begin(), Plain.end() - 8);
        EXPECT_EQ(b, test::ReferenceEncipher(Key, Mode, Iv, Data));
      }
      ASSERT_EQ(Other.DecipherBuffer(b.data(), static_cast<int32_t>(b.size()), Key), crOK);
      Bytes Expected = Plain;
      // The last plain block was lost to the IV when the buffer was enciphered, and deciphering a
      // buffer leaves the IV where it is, so the round trip gives back all but that block.
      if (Mode != cmECB) StoreDataBlock(Iv, Expected.data() + Expected.size() - 8);
      EXPECT_EQ(b, Expected);
    }
  }
}

// Both forms share one layout, data followed by the IV. The 72 plain bytes become 64 of data plus
// 8 of IV in a buffer, but 72 plus 8 in a stream, so the two directions expect different lengths.
TEST(CipherModes, BufferAndStreamOutputsInterchange) {
  std::mt19937 Rng(7);
  for (const TCipherMode Mode : kChainedModes) {
    SCOPED_TRACE(ModeName(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = test::RandomIv(Rng);
    const Bytes Plain = test::RandomBytes(Rng, 8 * 9);

    // A buffer enciphered in place, deciphered as a stream: the IV slot is cut off.
    Bytes b = Plain;
    ASSERT_EQ(z.CipherBuffer(b.data(), static_cast<int32_t>(b.size()), kModesKey), crOK);
    TMemoryStream s;
    Fill(s, b);
    ASSERT_EQ(z.DecipherStream(s, kModesKey), crOK);
    EXPECT_EQ(Contents(s), Bytes(Plain.begin(), Plain.end() - 8));

    // A stream enciphered, deciphered as a buffer: the IV stays at the end.
    Fill(s, Plain);
    ASSERT_EQ(z.CipherStream(s, kModesKey), crOK);
    Bytes c = Contents(s);
    ASSERT_EQ(z.DecipherBuffer(c.data(), static_cast<int32_t>(c.size()), kModesKey), crOK);
    Bytes Expected = Plain;
    Expected.resize(Plain.size() + 8);
    StoreDataBlock(z.InitVect, Expected.data() + Plain.size());
    EXPECT_EQ(c, Expected);
  }
}

TEST(CipherModes, StreamIsProcessedFromItsPosition) {
  std::mt19937 Rng(5);
  for (const TCipherMode Mode : kAllModes) {
    SCOPED_TRACE(ModeName(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = test::RandomIv(Rng);
    // 29 is 5 bytes to skip plus 24 bytes of data. Only the part after the position has to be a
    // multiple of 8, and a chained mode then grows the stream to 37.
    const Bytes Plain = test::RandomBytes(Rng, 29);
    TMemoryStream s;
    Fill(s, Plain);
    s.SetPosition(5);
    ASSERT_EQ(z.CipherStream(s, kModesKey), crOK);
    const Bytes c = Contents(s);
    ASSERT_EQ(c.size(), Mode == cmECB ? 29u : 37u);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 5), Bytes(Plain.begin(), Plain.begin() + 5));
    EXPECT_EQ(Bytes(c.begin() + 5, c.end()),
              test::ReferenceEncipher(kModesKey, Mode, z.InitVect,
                                      Bytes(Plain.begin() + 5, Plain.end())));
    s.SetPosition(5);
    ASSERT_EQ(z.DecipherStream(s, kModesKey), crOK);
    EXPECT_EQ(Contents(s), Plain);
  }
}

// Size checks come before the key: no exception for a bad key, nothing touched.
TEST(CipherModes, SizeErrorsTouchNothing) {
  struct Case {
    int32_t Count;
    TCipherResult Expected;
  };
  const Case Cases[] = {{-8, crMinSizeError}, {-1, crMinSizeError}, {0, crMinSizeError},
                        {5, crMinSizeError},  {7, crMinSizeError},  {12, crModSizeError},
                        {15, crModSizeError}, {17, crModSizeError}};
  for (const TCipherMode Mode : kAllModes) {
    for (const Case& c : Cases) {
      SCOPED_TRACE(ModeName(Mode) + " count " + std::to_string(c.Count));
      TZavidizCipher z;
      z.CipherMode = Mode;
      z.SetStringKey(kModesKey);
      // A valid key is set first, so the later comparison would notice the rejected call either
      // replacing the schedule or resetting it.
      const auto KeysBefore = SubKeys(z);
      Bytes b(24, 0xA5);
      const Bytes Before = b;
      // The key "abc" is too short and would raise an exception if it were looked at, so getting a
      // size result back proves that the size is checked first.
      EXPECT_EQ(z.CipherBuffer(b.data(), c.Count, "abc"), c.Expected);
      EXPECT_EQ(z.DecipherBuffer(b.data(), c.Count, "abc"), c.Expected);
      EXPECT_EQ(b, Before);
      if (c.Count >= 0) {
        // The stream's length is size minus position.
        TMemoryStream s;
        // The 3 leading bytes tell the remaining length from the whole size: with a count of 5 the
        // stream holds 8 bytes, which would pass the size check if the position were ignored.
        Fill(s, Bytes(3 + static_cast<size_t>(c.Count), 0x5A));
        s.SetPosition(3);
        EXPECT_EQ(z.CipherStream(s, "abc"), c.Expected);
        EXPECT_EQ(z.DecipherStream(s, "abc"), c.Expected);
        EXPECT_EQ(s.Position(), 3);
        EXPECT_EQ(Contents(s), Bytes(3 + static_cast<size_t>(c.Count), 0x5A));
      }
      EXPECT_EQ(SubKeys(z), KeysBefore);
    }
  }
  TZavidizCipher z;
  TMemoryStream s;
  Fill(s, Bytes(16));
  s.SetPosition(40);  // a position past the end is a negative length
  // The length is 16 - 40 = -24. It is a multiple of 8, so it has to be caught as too small.
  EXPECT_EQ(z.CipherStream(s, "abc"), crMinSizeError);
}

// The key exception leaves every operation, before the IV check, with the data untouched.
TEST(CipherModes, KeyErrorsEscapeFromEveryOperation) {
  const std::string LongKey(49, 'k');
  for (const TCipherMode Mode : kAllModes) {
    for (const std::string& Key : {std::string("short"), LongKey}) {
      SCOPED_TRACE(ModeName(Mode) + " key of " + std::to_string(Key.size()));
      const std::string Message =
          Key.size() < 6 ? kShortKey : "Key must be shorter than 48 characters.";
      TZavidizCipher z;
      // In a chained mode this would be an error of its own, so seeing the key's message shows
      // that the key is checked before the IV.
      z.CipherMode = Mode;  // InitVect stays all zero
      Bytes b(16, 1);
      TMemoryStream s;
      Fill(s, b);
      // Runs one call and requires both an exception and its exact text. An exception that is not
      // of the library's kind passes through and fails the test.
      auto Expect = [&](auto&& Call) {
        try {
          Call();
          ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), Message);
        }
      };
      Expect([&] { z.CipherBuffer(b.data(), 16, Key); });
      Expect([&] { z.DecipherBuffer(b.data(), 16, Key); });
      Expect([&] { z.CipherStream(s, Key); });
      Expect([&] { z.DecipherStream(s, Key); });
      EXPECT_EQ(b, Bytes(16, 1));
      EXPECT_EQ(Contents(s), Bytes(16, 1));
      EXPECT_EQ(s.Position(), 0);
    }
  }
}

// The same missing IV is reported in two ways: CipherBuffer returns crFailure, while CipherStream
// raises an exception. Neither changes the data.
TEST(CipherModes, UnsetInitVectInChainedModes) {
  for (const TCipherMode Mode : kChainedModes) {
    SCOPED_TRACE(ModeName(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    Bytes b(24, 7);
    EXPECT_EQ(z.CipherBuffer(b.data(), 24, kModesKey), crFailure);
    EXPECT_EQ(b, Bytes(24, 7));

    TMemoryStream s;
    Fill(s, b);
    try {
      z.CipherStream(s, kModesKey);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), kNoIv);
    }
    EXPECT_EQ(Contents(s), Bytes(24, 7));

    // Deciphering takes the IV from the data and never asks for one.
    EXPECT_EQ(z.DecipherBuffer(b.data(), 24, kModesKey), crOK);
    s.SetPosition(0);
    EXPECT_EQ(z.DecipherStream(s, kModesKey), crOK);
    // The last of the three blocks was taken as the IV and cut off, which leaves 24 - 8 = 16
    // bytes.
    EXPECT_EQ(s.Size(), 16);

    // Either half of the IV set is enough.
    z.InitVect = TDataBlock{{0, 0, 0, 0x8000}};
    EXPECT_EQ(z.CipherBuffer(b.data(), 24, kModesKey), crOK);
    z.InitVect = TDataBlock{{1, 0, 0, 0}};
    EXPECT_EQ(z.CipherBuffer(b.data(), 24, kModesKey), crOK);
  }
}

TEST(CipherModes, ChainedLayouts) {
  TZavidizCipher z;
  // Each word is stored low byte first, so 0x0201 becomes the bytes 1, 2 and the whole block reads
  // 1 to 8.
  z.InitVect = TDataBlock{{0x0201, 0x0403, 0x0605, 0x0807}};
  const Bytes IvBytes = {1, 2, 3, 4, 5, 6, 7, 8};

  // One block in a buffer: only the IV is left.
  z.CipherMode = cmCBC;
  Bytes b(8, 0xEE);
  EXPECT_EQ(z.CipherBuffer(b.data(), 8, kModesKey), crOK);
  EXPECT_EQ(b, IvBytes);

  // 24 bytes of stream grow to 32 with the IV behind, and come back with any InitVect.
  z.CipherMode = cmCFB;
  std::mt19937 Rng(3);
  const Bytes Plain = test::RandomBytes(Rng, 24);
  TMemoryStream s;
  Fill(s, Plain);
  ASSERT_EQ(z.CipherStream(s, kModesKey), crOK);
  const Bytes c = Contents(s);
  ASSERT_EQ(c.size(), 32u);
  EXPECT_EQ(Bytes(c.end() - 8, c.end()), IvBytes);
  TZavidizCipher Fresh;
  Fresh.CipherMode = cmCFB;
  s.SetPosition(0);
  ASSERT_EQ(Fresh.DecipherStream(s, kModesKey), crOK);
  EXPECT_EQ(Contents(s), Plain);

  // A stream of just the IV is only shortened.
  Fill(s, IvBytes);
  ASSERT_EQ(Fresh.DecipherStream(s, kModesKey), crOK);
  EXPECT_EQ(s.Size(), 0);

  // The IV is not advanced between calls.
  Bytes x = Plain, y = Plain;
  ASSERT_EQ(z.CipherBuffer(x.data(), 24, kModesKey), crOK);
  ASSERT_EQ(z.CipherBuffer(y.data(), 24, kModesKey), crOK);
  EXPECT_EQ(x, y);
}

// A mode outside the known four still goes through the key check and sets the key, but then
// returns crOK with no data changed, no IV asked for, and none appended to or cut from a stream.
TEST(CipherModes, UnknownModeSetsTheKeyAndLeavesTheData) {
  for (const int Raw : {4, 7, 255}) {
    SCOPED_TRACE(Raw);
    TZavidizCipher z;
    z.CipherMode = static_cast<TCipherMode>(Raw);
    // Taken before a key is set, so a difference later shows that the key was accepted although
    // the data stayed as it was.
    const auto Fresh = SubKeys(z);
    Bytes b(16, 9);
    TMemoryStream s;
    Fill(s, b);
    EXPECT_EQ(z.CipherBuffer(b.data(), 16, kModesKey), crOK);
    EXPECT_NE(SubKeys(z), Fresh);
    EXPECT_EQ(z.DecipherBuffer(b.data(), 16, kModesKey), crOK);
    EXPECT_EQ(z.CipherStream(s, kModesKey), crOK);
    EXPECT_EQ(z.DecipherStream(s, kModesKey), crOK);
    EXPECT_EQ(b, Bytes(16, 9));
    EXPECT_EQ(Contents(s), Bytes(16, 9));
    EXPECT_THROW(z.CipherBuffer(b.data(), 16, "abc"), Exception);
  }
}

// A memory stream whose reads or writes start failing after a number of bytes.
class FailingStream : public TMemoryStream {
 public:
  int64_t ReadsLeft = INT64_MAX;
  int64_t WritesLeft = INT64_MAX;
  int32_t Read(void* Buffer, int32_t Count) override {
    // A request larger than what is left is refused whole and uses up nothing. With 16 left, two
    // reads of 8 succeed and the third returns 0.
    if (ReadsLeft < Count) return 0;
    ReadsLeft -= Count;
    return TMemoryStream::Read(Buffer, Count);
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (WritesLeft < Count) return 0;
    WritesLeft -= Count;
    return TMemoryStream::Write(Buffer, Count);
  }
};

TEST(CipherModes, StreamFailuresEscapeFromCipherStreamOnly) {
  for (const TCipherMode Mode : kAllModes) {
    SCOPED_TRACE(ModeName(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = TDataBlock{{1, 2, 3, 4}};
    for (const bool FailReads : {true, false}) {
      FailingStream s;
      s.WriteBuffer(Bytes(32, 3).data(), 32);
      // The limit is set after this point, so filling the stream cannot use any of it up.
      s.SetPosition(0);
      (FailReads ? s.ReadsLeft : s.WritesLeft) = 16;
      EXPECT_THROW(z.CipherStream(s, kModesKey), EStreamError);
      // The blocks done before the failure stay done.
      const auto* p = static_cast<const uint8_t*>(s.Memory());
      if (Mode == cmECB) {
        EXPECT_NE(Bytes(p, p + 8), Bytes(8, 3));
      }

      // A new stream is needed because the first one has spent its limit and may be partly
      // enciphered.
      FailingStream t;
      t.WriteBuffer(Bytes(32, 3).data(), 32);
      t.SetPosition(0);
      (FailReads ? t.ReadsLeft : t.WritesLeft) = 8;
      // The same kind of failure that leaves CipherStream as an exception comes back from
      // DecipherStream as a result code.
      EXPECT_EQ(z.DecipherStream(t, kModesKey), crFailure);
    }
  }
}

TEST(CipherModes, FileStreamRoundTrip) {
  std::mt19937 Rng(11);
  for (const TCipherMode Mode : kAllModes) {
    SCOPED_TRACE(ModeName(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = test::RandomIv(Rng);
    // Longer than the file stream's buffer, from an odd position.
    const Bytes Plain = test::RandomBytes(Rng, 5 + 8 * 20000);
    test::TempFile f;
    {
      // The inner scope destroys the stream before the file is loaded again, so that buffered
      // writes have reached it by then.
      TFileStream s(f.Name(), fmCreate);
      s.WriteBuffer(Plain.data(), static_cast<int32_t>(Plain.size()));
      s.SetPosition(5);
      ASSERT_EQ(z.CipherStream(s, kModesKey), crOK);
    }
    TMemoryStream Loaded;
    Loaded.LoadFromFile(f.Name());
    Bytes Expected(Plain.begin(), Plain.begin() + 5);
    const Bytes c =
        test::ReferenceEncipher(kModesKey, Mode, z.InitVect, Bytes(Plain.begin() + 5, Plain.end()));
    Expected.insert(Expected.end(), c.begin(), c.end());
    EXPECT_EQ(Contents(Loaded), Expected);
    {
      // Deciphering works in place, so the file is opened for both reading and writing; in a
      // chained mode it also gets 8 bytes shorter, which the final comparison with the plain bytes
      // confirms.
      TFileStream s(f.Name(), fmOpenReadWrite);
      s.SetPosition(5);
      ASSERT_EQ(z.DecipherStream(s, kModesKey), crOK);
    }
    Loaded.LoadFromFile(f.Name());
    EXPECT_EQ(Contents(Loaded), Plain);
  }
}

}  // namespace
}  // namespace norvane
