// The codec works in fixed memory: once a writer or reader exists, its Update and Finish
// allocate nothing, whatever the size of the input and of its pieces. The tests' operator
// new counts allocations, so this is a program of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norvane/frontend/form_codec.h"
#include "tests/support/allocation_hook.h"

namespace norvane {
namespace {

const std::string kMemoryKey = "a key of some length";

// Returns how far the hook's running count moved while Call ran. Call is taken as a template
// parameter, so no std::function wrapper can add an allocation of its own to the result.
template <class F>
long AllocationsIn(F&& Call) {
  const long Before = test::AllocationCount();
  Call();
  return test::AllocationCount() - Before;
}

TEST(FormCodecMemory, UpdateAndFinishAllocateNothing) {
  const uint8_t IvBytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  const TDataBlock Iv = LoadDataBlock(IvBytes);
  // Three pieces of 65536 and 5 bytes more: the largest piece size ends in a 5-byte piece, size
  // 1000 in one of 613, and the total is no multiple of 8.
  const size_t Length = 3 * 65536 + 5;
  std::vector<char> Text(Length, 'q');
  for (TCipherMode Mode : {cmECB, cmCBC, cmCFB, cmOFB}) {
    for (size_t Piece : {size_t{1}, size_t{1000}, size_t{65536}}) {
      SCOPED_TRACE(std::to_string(Mode) + " piece " + std::to_string(Piece));
      // One output buffer serves both writers and both readers, so the line writer's bounds must
      // cover what any of them puts out in one call.
      std::vector<char> Form, Line, Out(TLineWriter::UpdateBound(Piece) + TLineWriter::FinishBound);
      // Room is reserved up front because the inserts run inside the measured calls, where a
      // growing vector would be counted against the codec.
      Form.reserve(Length + 64);
      Line.reserve(Length * 2);
      // Constructed outside the measured call, since only Update and Finish are held to zero
      // allocations.
      TByteFormWriter W(kMemoryKey, Mode, Iv, Length);
      TLineWriter L(kMemoryKey, Mode, Iv, Length);
      EXPECT_EQ(AllocationsIn([&] {
                  for (size_t At = 0; At < Length; At += Piece) {
                    const size_t k = Length - At < Piece ? Length - At : Piece;
                    size_t n = W.Update(Text.data() + At, k, Out.data());
                    Form.insert(Form.end(), Out.data(), Out.data() + n);
                    n = L.Update(Text.data() + At, k, Out.data());
                    Line.insert(Line.end(), Out.data(), Out.data() + n);
                  }
                  size_t n = W.Finish(Out.data());
                  Form.insert(Form.end(), Out.data(), Out.data() + n);
                  n = L.Finish(Out.data());
                  Line.insert(Line.end(), Out.data(), Out.data() + n);
                }),
                0);
      TByteFormReader R(kMemoryKey);
      TLineReader LR(kMemoryKey);
      size_t Back = 0;
      EXPECT_EQ(AllocationsIn([&] {
                  // The tail goes in before the first Update, and is measured too.
                  R.SetTail(Form.data(), Form.size());
                  for (size_t At = 0; At < Form.size(); At += Piece) {
                    const size_t k = Form.size() - At < Piece ? Form.size() - At : Piece;
                    Back += R.Update(Form.data() + At, k, Out.data());
                  }
                  R.Finish();
                  LR.SetTail(Line.data(), Line.size());
                  for (size_t At = 0; At < Line.size(); At += Piece) {
                    const size_t k = Line.size() - At < Piece ? Line.size() - At : Piece;
                    Back += LR.Update(Line.data() + At, k, Out.data());
                  }
                  LR.Finish();
                }),
                0);
      // Both readers add to Back, so it reaches 2 * 196613 = 393226; only lengths are compared
      // here, not the text.
      EXPECT_EQ(Back, 2 * Length);
    }
  }
}

}  // namespace
}  // namespace norvane
