// The codec's readers on any input (a flags byte: bit 0 the line reader, else the byte form
// reader; a piece-size byte; a key-length byte, the key, then the input). The verdict (the
// text, or the EFormatError's code and message) is the same whole and in pieces, and for the
// byte form whether or not the input's size is known in advance; an accepted byte form is
// exactly what the writer makes of its text with its mode and IV; an accepted line's text
// goes through the line writer and back unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "norvane/frontend/form_codec.h"

using namespace norvane;
using namespace norvane::fuzz;

namespace {

struct TVerdict {
  bool Failed = false;
  TFormatError Code = feSequence;
  std::string Message;
  std::string Text;
  TCipherMode Mode = cmECB;
  bool operator==(const TVerdict& O) const {
    return Failed == O.Failed &&
           (Failed ? Code == O.Code && Message == O.Message : Text == O.Text && Mode == O.Mode);
  }
};

template <class Reader>
TVerdict Read(const std::string& Key, const std::string& In, size_t Piece, bool KnownSize) {
  TVerdict V;
  try {
    Reader R(Key);
    if constexpr (std::is_same_v<Reader, TByteFormReader>) {
      if (KnownSize) R.SetInputSize(In.size());
    }
    R.SetTail(In.data(), In.size());
    std::vector<char> Out(Reader::UpdateBound(Piece));
    for (size_t At = 0; At < In.size(); At += Piece) {
      const size_t n = In.size() - At < Piece ? In.size() - At : Piece;
      V.Text.append(Out.data(), R.Update(In.data() + At, n, Out.data()));
    }
    R.Finish();
    V.Mode = R.Mode();
  } catch (const EFormatError& E) {
    V.Failed = true;
    V.Code = E.Code();
    V.Message = E.Message();
    V.Text.clear();
  }
  return V;
}

template <class Writer>
std::string Write(const std::string& Key, TCipherMode Mode, const TDataBlock& Iv,
                  const std::string& Text) {
  Writer W(Key, Mode, Iv, Text.size());
  std::vector<char> Out(Writer::UpdateBound(Text.size()) + Writer::FinishBound);
  size_t n = W.Update(Text.data(), Text.size(), Out.data());
  n += W.Finish(Out.data() + n);
  return std::string(Out.data(), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const bool Line = In.Flag();
  const size_t Piece = 1 + In.Byte() % 64;
  const std::string Key = In.ShortText(63);
  const std::string Input = In.Rest();
  Raises([&] {
    if (Line) {
      const TVerdict Whole = Read<TLineReader>(Key, Input, Input.size() + 1, false);
      FUZZ_CHECK(Read<TLineReader>(Key, Input, Piece, false) == Whole);
      if (!Whole.Failed && !Whole.Text.empty()) {
        const TDataBlock Iv{{1, 2, 3, 4}};
        const std::string Again = Write<TLineWriter>(Key, Whole.Mode, Iv, Whole.Text);
        FUZZ_CHECK(Read<TLineReader>(Key, Again, Piece, false).Text == Whole.Text);
      }
    } else {
      const TVerdict Whole = Read<TByteFormReader>(Key, Input, Input.size() + 1, false);
      FUZZ_CHECK(Read<TByteFormReader>(Key, Input, Piece, false) == Whole);
      FUZZ_CHECK(Read<TByteFormReader>(Key, Input, Piece, true) == Whole);
      if (!Whole.Failed) {
        // Accepted: the header, the fill and the IV are what the writer writes.
        TDataBlock Iv{};
        if (IsChainedMode(Whole.Mode) && !Whole.Text.empty()) {
          Iv = LoadDataBlock(Input.data() + Input.size() - FormIvSize);
        }
        const bool UnsetIv = IsChainedMode(Whole.Mode) && Iv == TDataBlock{};
        if (!UnsetIv) {
          FUZZ_CHECK(Write<TByteFormWriter>(Key, Whole.Mode, Iv, Whole.Text) == Input);
        }
      }
    }
  });
  return 0;
}
