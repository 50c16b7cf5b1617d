// TLineWriter: the printable line written piece by piece over the byte form writer, group
// by group (form_codec.h).
#include <charconv>
#include <cstring>

#include "norvane/frontend/form_codec.h"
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

TLineWriter::TLineWriter(const std::string& Key, TCipherMode Mode, const TDataBlock& InitVect,
                         uint64_t TextLength)
    : FBytes(Key, Mode, InitVect,
             TextLength > static_cast<uint64_t>(MaxLineText)
                 ? throw EFormatError(feTooLong, detail::TooLargeMessage(fkLine))
                 : TextLength) {
  FormSize(fkLine, Mode, TextLength, FSize);
}

TLineWriter::~TLineWriter() = default;

size_t TLineWriter::Encode(const uint8_t* Bytes, size_t Count, char* Out, bool Last) {
  size_t Written = 0;
  if (!FHeaderOut) {
    std::memcpy(Out, LineStart, sizeof LineStart - 1);
    Written = sizeof LineStart - 1;
    const auto End = std::to_chars(Out + Written, Out + LineHeaderMax, FBytes.Size()).ptr;
    Written = static_cast<size_t>(End - Out);
    Out[Written++] = '.';
    FHeaderOut = true;
  }
  while (Count > 0 && FHeldCount > 0) {
    FHeld[FHeldCount++] = *Bytes++;
    --Count;
    if (FHeldCount == 3) {
      detail::PackChars(RPackE{FHeld[0], FHeld[1], FHeld[2]}, Out + Written);
      Written += 4;
      FHeldCount = 0;
    }
  }
  for (; Count >= 3; Bytes += 3, Count -= 3, Written += 4) {
    detail::PackChars(RPackE{Bytes[0], Bytes[1], Bytes[2]}, Out + Written);
  }
  while (Count > 0) {
    FHeld[FHeldCount++] = *Bytes++;
    --Count;
  }
  if (Last && FHeldCount > 0) {
    while (FHeldCount < 3) FHeld[FHeldCount++] = 0;
    detail::PackChars(RPackE{FHeld[0], FHeld[1], FHeld[2]}, Out + Written);
    Written += 4;
    FHeldCount = 0;
  }
  return Written;
}

size_t TLineWriter::Update(const void* Text, size_t Count, char* Out) {
  const auto* In = static_cast<const uint8_t*>(Text);
  uint8_t Scratch[kScratch];
  size_t Written = 0;
  // The byte form writer's own checks run first: a piece too long is refused whole.
  if (Count > FBytes.FLength - FBytes.FTaken) FBytes.Update(In, Count, Scratch);
  do {
    const size_t k = Count < kTextPiece ? Count : kTextPiece;
    const size_t n = FBytes.Update(In, k, Scratch);
    Written += Encode(Scratch, n, Out + Written, false);
    In += k;
    Count -= k;
  } while (Count > 0);
  return Written;
}

size_t TLineWriter::Finish(char* Out) {
  uint8_t Scratch[TByteFormWriter::FinishBound];
  const size_t n = FBytes.Finish(Scratch);
  return Encode(Scratch, n, Out, true);
}

}  // namespace norvane
