// The fault-injection stream: each kind of call fails exactly at the k-th time, in the way
// asked, and not before or after.
#include "tests/support/failing_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace norvane::fault {
namespace {

// One call of the given kind on a stream holding 16 bytes.
void Call(TFailingStream& s, TStreamOp Op) {
  uint8_t b[4] = {1, 2, 3, 4};
  switch (Op) {
    case TStreamOp::kRead:
      s.ReadBuffer(b, 4);
      break;
    case TStreamOp::kWrite:
      s.WriteBuffer(b, 4);
      break;
    case TStreamOp::kSeek:
      s.SetPosition(0);
      break;
    case TStreamOp::kResize:
      // Asking for the size the stream already has still counts as a resize, because the count
      // goes up before the base class is called.
      s.SetSize(16);
      break;
  }
}

TEST(TFailingStream, FailsAtTheKthCallOfItsKindOnly) {
  const struct {
    TStreamOp Op;
    const char* Message;
  } Cases[] = {{TStreamOp::kRead, "Injected read failure"},
               {TStreamOp::kWrite, "Injected write failure"},
               {TStreamOp::kSeek, "Injected seek failure"},
               {TStreamOp::kResize, "Injected resize failure"}};
  for (const auto& c : Cases) {
    // With k at most 3 and four calls made, at least one call follows the failure and shows that
    // it happens once.
    for (long k = 1; k <= 3; ++k) {
      SCOPED_TRACE(c.Message);
      SCOPED_TRACE(k);
      TFailingStream s;
      s.SetSize(16);
      // Arming comes after the sizing because FailOn zeroes the counts; otherwise the SetSize
      // above would be resize number 1.
      s.FailOn(c.Op, k);
      for (long i = 1; i <= 4; ++i) {
        // The rewind is itself a seek, so in the seek case it would use up a count and, for k = 1,
        // throw outside the try.
        if (c.Op != TStreamOp::kSeek) s.SetPosition(0);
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
          EXPECT_EQ(s.Failed(), i > k);
        }
        EXPECT_EQ(s.Calls(c.Op), i);
      }
    }
  }
}

TEST(TFailingStream, ShortFailureMovesFewerBytesAndTheBufferCallsReportIt) {
  TFailingStream s;
  const std::string Data = "0123456789abcdef";
  s.WriteBuffer(Data.data(), 16);

  s.FailOn(TStreamOp::kWrite, 1, TStreamFailure::kShort);
  s.SetPosition(0);
  // Half of the 8 bytes are written and the position stops at 4, so the next write fills bytes 4
  // to 7.
  EXPECT_EQ(s.Write("XXXXXXXX", 8), 4);
  EXPECT_EQ(s.Write("YYYY", 4), 4);
  EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), 16), "XXXXYYYY89abcdef");

  s.FailOn(TStreamOp::kRead, 2, TStreamFailure::kShort);
  s.SetPosition(0);
  char Buf[8];
  EXPECT_NO_THROW(s.ReadBuffer(Buf, 8));
  // Bytes 8 to 15 are there to be read, so only the injected short read (4 of 8) makes ReadBuffer
  // throw.
  EXPECT_THROW(s.ReadBuffer(Buf, 8), EReadError);
  EXPECT_TRUE(s.Failed());
}

TEST(TFailingStream, ArmingAgainRestartsTheCountsAndZeroDisarms) {
  TFailingStream s;
  s.SetSize(8);
  s.FailOn(TStreamOp::kSeek, 2);
  s.SetPosition(1);
  // One seek is already counted; if the count were kept, the next SetPosition would be the second
  // and fail.
  s.FailOn(TStreamOp::kSeek, 2);
  EXPECT_EQ(s.Calls(TStreamOp::kSeek), 0);
  s.SetPosition(1);
  EXPECT_THROW(s.SetPosition(2), EStreamError);

  s.FailOn(TStreamOp::kResize, 0);
  for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(s.SetSize(i));
  EXPECT_FALSE(s.Failed());
}

}  // namespace
}  // namespace norvane::fault
