// TLineWriter: the printable line written piece by piece over the byte form writer, group
// by group (form_codec.h).
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_codec_state.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/pack_digits.h"
#include "norvane/host/format.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

// The byte form is made in pieces of this size on the stack and encoded at once; it holds
// only header, enciphered blocks and the IV when the byte form writer returns.
constexpr size_t kScratch = 3 * 1024;
constexpr size_t kTextPiece = kScratch - TByteFormWriter::UpdateBound(0);

}  // namespace

struct NORVANE_CODEC_STATE TLineWriter::TState {
  TState(const std::string& Key, TCipherMode Mode, const TDataBlock& InitVect, uint64_t TextLength);

  size_t Encode(const uint8_t* Bytes, size_t Count, char* Out, bool Last);
  size_t Update(const void* Text, size_t Count, char* Out);
  size_t Finish(char* Out);

  TByteFormWriter::TState Form;  // the byte form that the line carries
  uint64_t Size = 0;
  uint8_t Held[3] = {};  // bytes of a group not yet whole
  size_t HeldCount = 0;
  bool HeaderOut = false;
};

TLineWriter::TState::TState(const std::string& Key, TCipherMode Mode, const TDataBlock& InitVect,
                            uint64_t TextLength)
    : Form(Key, Mode, InitVect,
           TextLength > static_cast<uint64_t>(MaxLineText)
               ? throw EFormatError(feTooLong, detail::TooLargeMessage(fkLine))
               : TextLength) {
  FormSize(fkLine, Mode, TextLength, Size);
}

size_t TLineWriter::TState::Encode(const uint8_t* Bytes, size_t Count, char* Out, bool Last) {
  size_t Written = 0;
  if (!HeaderOut) {
    std::memcpy(Out, LineStart, sizeof LineStart - 1);
    Written = sizeof LineStart - 1;
    const auto End = std::to_chars(Out + Written, Out + LineHeaderMax, Form.Size).ptr;
    Written = static_cast<size_t>(End - Out);
    Out[Written++] = '.';
    HeaderOut = true;
  }
  while (Count > 0 && HeldCount > 0) {
    Held[HeldCount++] = *Bytes++;
    --Count;
    if (HeldCount == 3) {
      detail::PackChars(RPackE{Held[0], Held[1], Held[2]}, Out + Written);
      Written += 4;
      HeldCount = 0;
    }
  }
  for (; Count >= 3; Bytes += 3, Count -= 3, Written += 4) {
    detail::PackChars(RPackE{Bytes[0], Bytes[1], Bytes[2]}, Out + Written);
  }
  while (Count > 0) {
    Held[HeldCount++] = *Bytes++;
    --Count;
  }
  if (Last && HeldCount > 0) {
    while (HeldCount < 3) Held[HeldCount++] = 0;
    detail::PackChars(RPackE{Held[0], Held[1], Held[2]}, Out + Written);
    Written += 4;
    HeldCount = 0;
  }
  return Written;
}

size_t TLineWriter::TState::Update(const void* Text, size_t Count, char* Out) {
  const auto* In = static_cast<const uint8_t*>(Text);
  uint8_t Scratch[kScratch];
  size_t Written = 0;
  // The byte form writer's own checks run first: a piece too long is refused whole.
  if (Count > Form.Length - Form.Taken) Form.Update(In, Count, Scratch);
  do {
    const size_t k = Count < kTextPiece ? Count : kTextPiece;
    const size_t n = Form.Update(In, k, Scratch);
    Written += Encode(Scratch, n, Out + Written, false);
    In += k;
    Count -= k;
  } while (Count > 0);
  return Written;
}

size_t TLineWriter::TState::Finish(char* Out) {
  uint8_t Scratch[TByteFormWriter::FinishBound];
  const size_t n = Form.Finish(Scratch);
  return Encode(Scratch, n, Out, true);
}

TLineWriter::TLineWriter(const std::string& Key, TCipherMode Mode, const TDataBlock& InitVect,
                         uint64_t TextLength)
    : FState(std::make_unique<TState>(Key, Mode, InitVect, TextLength)) {}

TLineWriter::~TLineWriter() = default;

size_t TLineWriter::Update(const void* Text, size_t Count, char* Out) {
  return FState->Update(Text, Count, Out);
}

size_t TLineWriter::Finish(char* Out) {
  return FState->Finish(Out);
}

uint64_t TLineWriter::Size() const {
  return FState->Size;
}

}  // namespace norvane
