// CipherStream and DecipherStream over a stream that fails its k-th read, write, seek or
// resize, for every k through the whole operation: CipherStream passes the stream's error
// on and never reports crFailure; DecipherStream reports crFailure for a failure after its
// size checks and passes on only a failure to tell its position; bytes before the position
// are never touched, and a run that meets no failure gives the right bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "norvane/core/data_block.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "tests/frontend/test_support.h"
#include "tests/support/failing_stream.h"

namespace norvane {
namespace {

using test::Bytes;
using test::kStreamOps;
using test::TFailingStream;

const std::string kKey = "fault injection";
constexpr size_t kPrefix = 5;

Bytes Contents(TFailingStream& s) {
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes Out(a.size() + b.size());
  std::copy(a.begin(), a.end(), Out.begin());
  std::copy(b.begin(), b.end(), Out.begin() + static_cast<std::ptrdiff_t>(a.size()));
  return Out;
}

void Fill(TFailingStream& s, const Bytes& b) {
  s.TMemoryStream::Write(b.data(), static_cast<int32_t>(b.size()));
  s.TMemoryStream::Seek(kPrefix, soBeginning);
}

std::string Name(TCipherMode Mode, test::TStreamOp Op, int64_t k, bool Raise) {
  const char* Ops[] = {"read", "write", "seek", "resize"};
  return "mode " + std::to_string(Mode) + ", " + Ops[Op] + " " + std::to_string(k) +
         (Raise ? " raising" : " short");
}

class StreamFaults : public testing::TestWithParam<TCipherMode> {};

TEST_P(StreamFaults, CipherStreamPassesEveryFailureOn) {
  const TCipherMode Mode = GetParam();
  TZavidizCipher z;
  z.CipherMode = Mode;
  z.InitVect = TDataBlock{{7, 7, 7, 7}};
  const Bytes Data(kPrefix + 32, 0x61);
  const Bytes Plain(Data.begin() + kPrefix, Data.end());
  const Bytes Enciphered = test::ReferenceEncipher(kKey, Mode, z.InitVect, Plain);
  const Bytes Want = Join(Bytes(Data.begin(), Data.begin() + kPrefix), Enciphered);

  for (const auto Op : kStreamOps) {
    for (const bool Raise : {false, true}) {
      for (int64_t k = 0;; ++k) {
        SCOPED_TRACE(Name(Mode, Op, k, Raise));
        TFailingStream s;
        Fill(s, Data);
        s.FailOn(Op, k, Raise);
        bool Raised = false;
        TCipherResult r = crFailure;
        try {
          r = z.CipherStream(s, kKey);
        } catch (const EStreamError&) {
          Raised = true;
        } catch (const std::exception& e) {
          ADD_FAILURE() << "unexpected " << e.what();
        }
        const Bytes After = Contents(s);
        EXPECT_EQ(Bytes(After.begin(), After.begin() + kPrefix),
                  Bytes(Data.begin(), Data.begin() + kPrefix));
        if (!s.Failed()) {
          EXPECT_FALSE(Raised);
          EXPECT_EQ(r, crOK);
          EXPECT_EQ(After, Want);
          // Every kind is used but resize, which only the chained modes use (the memory
          // stream grows for the IV), so failures were injected before.
          EXPECT_EQ(k > 0, Op != test::soResize || Mode != cmECB);
          break;
        }
        EXPECT_TRUE(Raised) << "a failure was reported as " << int{r};
        ASSERT_LT(k, 100) << "the operation never completes";
      }
    }
  }
}

TEST_P(StreamFaults, DecipherStreamReportsFailureAfterItsSizeChecks) {
  const TCipherMode Mode = GetParam();
  const bool Chained = Mode != cmECB;
  TZavidizCipher z;
  z.CipherMode = Mode;
  z.InitVect = TDataBlock{{9, 8, 7, 6}};
  const Bytes Plain(32, 0x62);
  const Bytes Prefix(kPrefix, 0x70);
  const Bytes Data = Join(Prefix, test::ReferenceEncipher(kKey, Mode, z.InitVect, Plain));
  const Bytes Want = Join(Prefix, Plain);

  for (const auto Op : kStreamOps) {
    for (const bool Raise : {false, true}) {
      for (int64_t k = 0;; ++k) {
        SCOPED_TRACE(Name(Mode, Op, k, Raise));
        TFailingStream s;
        Fill(s, Data);
        s.FailOn(Op, k, Raise);
        bool Raised = false;
        TCipherResult r = crOK;
        try {
          r = z.DecipherStream(s, kKey);
        } catch (const EStreamError&) {
          Raised = true;
        } catch (const std::exception& e) {
          ADD_FAILURE() << "unexpected " << e.what();
        }
        const Bytes After = Contents(s);
        EXPECT_EQ(Bytes(After.begin(), After.begin() + kPrefix),
                  Bytes(Data.begin(), Data.begin() + kPrefix));
        if (!s.Failed()) {
          EXPECT_FALSE(Raised);
          EXPECT_EQ(r, crOK);
          EXPECT_EQ(After, Want);
          // Only the chained modes resize (to cut the IV off).
          EXPECT_EQ(k > 0, Op != test::soResize || Chained);
          break;
        }
        if (s.FailedCall() == 0) {
          // Its first call reads the position, before the size checks: that failure is
          // the caller's to see, and nothing has been touched.
          EXPECT_TRUE(Raised);
          EXPECT_EQ(After, Data);
        } else {
          EXPECT_FALSE(Raised);
          EXPECT_EQ(r, crFailure);
          // Once the IV is cut off, the stream stays cut.
          EXPECT_TRUE(After.size() == Data.size() || (Chained && After.size() == Data.size() - 8));
        }
        ASSERT_LT(k, 100) << "the operation never completes";
      }
    }
  }
}

std::string ModeName(const testing::TestParamInfo<TCipherMode>& Info) {
  static const char* const Names[] = {"OFB", "ECB", "CFB", "CBC"};
  return Names[Info.param];
}

INSTANTIATE_TEST_SUITE_P(AllModes, StreamFaults, testing::Values(cmECB, cmCBC, cmCFB, cmOFB),
                         ModeName);

}  // namespace
}  // namespace norvane
