// The codec's readers on any input (a flags byte: bit 0 the line reader, else the byte form
// reader, bits 1 to 7 a tail length, 0 for the whole input; a piece-size byte; a key-length
// byte, the key, then the input). The verdict (the text, or the EFormatError's code and
// message) is the same whole and in pieces, and for the byte form whether or not the input's
// size is known in advance. Handed only the input's last bytes as its tail, a reader never
// accepts what the whole input refuses nor gives another text, and for the byte form a tail
// that holds the IV gives the whole verdict. An accepted byte form is exactly what the writer
// makes of its text with its mode and IV; an accepted line's text goes through the line writer
// and back unchanged; a writer gives the same output in pieces as in one call.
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
TVerdict Read(const std::string& Key, const std::string& In, size_t Piece, bool KnownSize,
              size_t TailSize = SIZE_MAX) {
  TVerdict V;
  try {
    Reader R(Key);
    if constexpr (std::is_same_v<Reader, TByteFormReader>) {
      if (KnownSize) R.SetInputSize(In.size());
    }
    const size_t Tail = TailSize < In.size() ? TailSize : In.size();
    R.SetTail(In.data() + In.size() - Tail, Tail);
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

// What a writer gives for Text handed in pieces of Piece bytes.
template <class Writer>
std::string Write(const std::string& Key, TCipherMode Mode, const TDataBlock& Iv,
                  const std::string& Text, size_t Piece) {
  Writer W(Key, Mode, Iv, Text.size());
  std::string Form;
  std::vector<char> Out(Writer::UpdateBound(Piece) + Writer::FinishBound);
  for (size_t At = 0; At < Text.size(); At += Piece) {
    const size_t n = Text.size() - At < Piece ? Text.size() - At : Piece;
    Form.append(Out.data(), W.Update(Text.data() + At, n, Out.data()));
  }
  Form.append(Out.data(), W.Finish(Out.data()));
  return Form;
}

template <class Writer>
std::string Write(const std::string& Key, TCipherMode Mode, const TDataBlock& Iv,
                  const std::string& Text) {
  const std::string Whole = Write<Writer>(Key, Mode, Iv, Text, Text.size() + 1);
  FUZZ_CHECK(Write<Writer>(Key, Mode, Iv, Text, 1 + Text.size() % 61) == Whole);
  return Whole;
}

// A short tail may cost the reader the IV, never its judgement.
void CheckShortTail(const TVerdict& Whole, const TVerdict& Short, bool Complete) {
  if (!Short.Failed) FUZZ_CHECK(!Whole.Failed && Short.Text == Whole.Text);
  if (Complete) FUZZ_CHECK(Short == Whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const uint8_t Flags = In.Byte();
  const bool Line = (Flags & 1) != 0;
  const size_t TailSize = Flags >> 1;
  const size_t Piece = 1 + In.Byte() % 64;
  const std::string Key = In.ShortText(63);
  const std::string Input = In.Rest();
  Raises([&] {
    if (Line) {
      const TVerdict Whole = Read<TLineReader>(Key, Input, Input.size() + 1, false);
      FUZZ_CHECK(Read<TLineReader>(Key, Input, Piece, false) == Whole);
      if (TailSize != 0) {
        CheckShortTail(Whole, Read<TLineReader>(Key, Input, Piece, false, TailSize), false);
      }
      if (!Whole.Failed && !Whole.Text.empty()) {
        const TDataBlock Iv{{1, 2, 3, 4}};
        const std::string Again = Write<TLineWriter>(Key, Whole.Mode, Iv, Whole.Text);
        FUZZ_CHECK(Read<TLineReader>(Key, Again, Piece, false).Text == Whole.Text);
      }
    } else {
      const TVerdict Whole = Read<TByteFormReader>(Key, Input, Input.size() + 1, false);
      FUZZ_CHECK(Read<TByteFormReader>(Key, Input, Piece, false) == Whole);
      FUZZ_CHECK(Read<TByteFormReader>(Key, Input, Piece, true) == Whole);
      if (TailSize != 0) {
        CheckShortTail(Whole, Read<TByteFormReader>(Key, Input, Piece, true, TailSize),
                       TailSize >= FormIvSize);
      }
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
