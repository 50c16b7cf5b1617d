// The fault-injection stream: each kind of call fails exactly at its armed index, in the way
// asked, and not before or after.
#include "tests/support/failing_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace norvane::test {
namespace {

// One call of the given kind on a stream holding 16 bytes.
void Call(TFailingStream& s, TStreamOp Op) {
  uint8_t b[4] = {1, 2, 3, 4};
  switch (Op) {
    case soRead:
      s.ReadBuffer(b, 4);
      break;
    case soWrite:
      s.WriteBuffer(b, 4);
      break;
    case soSeek:
      s.Seek(0, soBeginning);
      break;
    case soResize:
      // Resizing to the length the stream already has keeps its 16 bytes in place for later calls.
      s.SetSize(16);
      break;
  }
}

TEST(TFailingStream, FailsAtTheArmedCallOfItsKindOnly) {
  const struct {
    TStreamOp Op;
    const char* Message;
  } Cases[] = {{soRead, "Stream read error"},
               {soWrite, "Stream write error"},
               {soSeek, "Stream seek error"},
               {soResize, "Stream size error"}};
  for (const auto& c : Cases) {
    for (int64_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(c.Message);
      SCOPED_TRACE(k);
      TFailingStream s;
      // Sized before arming, because FailOn sets the counts to zero and this resize must not use
      // up index 0.
      s.SetSize(16);
      s.FailOn(c.Op, k, true);
      for (int64_t i = 0; i < 4; ++i) {
        // The qualified call bypasses the override, so rewinding is neither counted nor able to
        // fail.
        if (c.Op != soSeek) s.TMemoryStream::Seek(0, soBeginning);
        if (i == k) {
          try {
            Call(s, c.Op);
            ADD_FAILURE() << "call " << i << " did not fail";
          } catch (const EStreamError& E) {
            EXPECT_EQ(E.Message(), c.Message);
          }
          EXPECT_TRUE(s.Failed());
        } else {
          EXPECT_NO_THROW(Call(s, c.Op)) << "call " << i;
          // The failed flag stays set after call k, while the calls that follow go through again.
          EXPECT_EQ(s.Failed(), i > k);
        }
        // The failing call is counted too, since Hit advances the counts before it decides.
        EXPECT_EQ(s.Calls(c.Op), i + 1);
      }
    }
  }
}

TEST(TFailingStream, ShortFailureMovesNothingAndTheBufferCallsReportIt) {
  TFailingStream s;
  const std::string Data = "0123456789abcdef";
  s.WriteBuffer(Data.data(), 16);

  s.FailOn(soWrite, 0, false);
  s.TMemoryStream::Seek(0, soBeginning);
  EXPECT_EQ(s.Write("XXXXXXXX", 8), 0);
  EXPECT_EQ(s.Write("YYYY", 4), 4);
  // The failed write left the position at 0, so YYYY replaces 0123 and no X is stored.
  EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), 16), "YYYY456789abcdef");

  s.FailOn(soRead, 1, false);
  s.TMemoryStream::Seek(0, soBeginning);
  char Buf[8];
  EXPECT_NO_THROW(s.ReadBuffer(Buf, 8));
  // This is read index 1. The stream itself only returns 0 here; ReadBuffer turns that short count
  // into the exception.
  EXPECT_THROW(s.ReadBuffer(Buf, 8), EReadError);
  EXPECT_TRUE(s.Failed());
}

TEST(TFailingStream, ArmingAgainRestartsTheCountsAndTheFailedCallIsNumberedAcrossKinds) {
  TFailingStream s;
  s.SetSize(8);
  s.FailOn(soSeek, 1, true);
  s.Seek(1, soBeginning);
  // Without this second arming, the seek above would have used index 0 and the next one would
  // throw.
  s.FailOn(soSeek, 1, true);
  EXPECT_EQ(s.Calls(soSeek), 0);
  s.SetSize(4);
  s.Seek(1, soBeginning);
  EXPECT_THROW(s.Seek(2, soBeginning), EStreamError);
  // Across kinds the resize is call 0 and the two seeks are 1 and 2, although the failing seek has
  // index 1 among seeks.
  EXPECT_EQ(s.FailedCall(), 2);

  // Indices start at 0, so -1 never matches; arming also clears the earlier failure.
  s.FailOn(soResize, -1, true);
  for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(s.SetSize(i));
  EXPECT_FALSE(s.Failed());
}

}  // namespace
}  // namespace norvane::test
