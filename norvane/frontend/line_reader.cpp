// TLineReader: the printable line read piece by piece, its header text parsed and its data
// decoded group by group into the byte form reader (form_codec.h).
#include <cstdint>
#include <cstring>

#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/form_header.h"
#include "norvane/frontend/pack_digits.h"

namespace norvane {

namespace {

using detail::IsLineBlank;
using detail::IsLineData;

// TLineReader::FMark once the input's first bytes are known to be a byte order mark or not.
constexpr uint8_t kMarkPast = 0xFF;

uint8_t Digit(char C) {
  return static_cast<uint8_t>(static_cast<uint8_t>(C) - PackFirstChar);
}

}  // namespace

TLineReader::TLineReader(const std::string& Key) : FBytes(Key) {
  FBytes.FInLine = true;
}

TLineReader::~TLineReader() = default;

void TLineReader::HeaderText() {
  // FHeaderText holds the text up to and with the ".".
  FFormSize = detail::LineHeaderSize(FHeaderText, FHeaderLength);
  FNeeded = (FFormSize + 2) / 3 * 4;
  FHeaderDone = true;
  UseTail();
}

void TLineReader::SetTail(const char* Tail, size_t Count) {
  FTailCount = 0;
  // The last TailCharacters data characters, in order.
  size_t i = Count;
  while (i > 0 && FTailCount < TailCharacters) {
    if (IsLineData(Tail[--i])) ++FTailCount;
  }
  size_t Kept = 0;
  for (; i < Count; ++i) {
    if (IsLineData(Tail[i])) FTail[Kept++] = Tail[i];
  }
  if (FHeaderDone) UseTail();
}

void TLineReader::UseTail() {
  if (FTailCount < TailCharacters) return;
  // The last 4 groups hold the byte form's bytes from 3 * (Groups - 4) on; the IV is its
  // last 8 bytes.
  const uint64_t Groups = (FFormSize + 2) / 3;
  uint8_t Bytes[12];
  for (size_t g = 0; g < 4; ++g) {
    const char* p = FTail + 4 * g;
    detail::UnpackBytes(RPackS{Digit(p[0]), Digit(p[1]), Digit(p[2]), Digit(p[3])}, Bytes + 3 * g);
  }
  const uint64_t At = FFormSize - FormIvSize - 3 * (Groups - 4);
  FBytes.SetTail(Bytes + At, FormIvSize);
}

size_t TLineReader::Flush(uint8_t* Out) {
  const size_t n = FBatchCount;
  FBatchCount = 0;
  return FBytes.Update(FBatch, n, Out);
}

size_t TLineReader::Update(const char* In, size_t Count, void* Out) {
  if (FFinished) detail::RaiseSequence("the line reader has finished");
  auto* O = static_cast<uint8_t*>(Out);
  size_t Written = 0;
  for (size_t k = 0; k < Count; ++k) {
    const char c = In[k];
    if (!FHeaderDone) {
      if (FMark != kMarkPast) {
        using detail::ByteOrderMark;
        if (c == ByteOrderMark[FMark]) {
          if (++FMark == detail::ByteOrderMarkSize) FMark = kMarkPast;
          continue;
        }
        if (FMark > 0) detail::RaiseLineHeader();  // a part of a mark, then something else
        FMark = kMarkPast;
      }
      if (!FStarted && IsLineBlank(c)) continue;
      FStarted = true;
      if (FHeaderLength == sizeof FHeaderText) detail::RaiseLineHeader();
      FHeaderText[FHeaderLength++] = c;
      if (c == '.') HeaderText();
      continue;
    }
    if (!IsLineData(c)) continue;
    if (++FCharacters > FNeeded) continue;  // counted for the check at the end
    FDigits[FDigitCount++] = Digit(c);
    if (FDigitCount < 4) continue;
    FDigitCount = 0;
    uint8_t Three[3];
    detail::UnpackBytes(RPackS{FDigits[0], FDigits[1], FDigits[2], FDigits[3]}, Three);
    for (uint8_t b : Three) {
      if (FBytesOut < FFormSize) {
        FBatch[FBatchCount++] = b;
        ++FBytesOut;
      }
    }
    // The byte form's header alone first: its size is checked against the size field before
    // any data is deciphered.
    if (FBytesOut == FormHeaderSize && FBatchCount > 0) {
      Written += Flush(O + Written);
      if (FBytes.Size() != FFormSize) detail::RaiseLineSize();
    }
    if (FBatchCount + 3 > sizeof FBatch) Written += Flush(O + Written);
  }
  Written += Flush(O + Written);
  return Written;
}

void TLineReader::Finish() {
  if (FFinished) detail::RaiseSequence("the line reader has finished");
  FFinished = true;
  // Blanks only, or nothing: the empty line of the empty text.
  if (!FStarted) return;
  if (!FHeaderDone) detail::RaiseLineHeader();
  if (FCharacters != FNeeded) detail::RaiseCount(FCharacters, FNeeded);
  FBytes.Finish();
}

}  // namespace norvane
