// TByteFormReader: the byte form read piece by piece and checked, the mode engine carrying
// the chaining value from one piece to the next (form_codec.h).
#include <cstring>
#include <memory>
#include <string>

#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_codec_state.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/form_header.h"
#include "norvane/frontend/mode_engine.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

using detail::ByteFormDataEnd;

}  // namespace

// The key is set up before any byte arrives, but the mode is not known yet: ReadHeader fills
// CipherMode once the header is complete.
TByteFormReader::TState::TState(const std::string& Key) {
  Cipher.SetStringKey(Key);
}

TByteFormReader::TState::~TState() {
  detail::SecureWipe(Held, sizeof Held, 0);
  detail::SecureWipe(&Feedback, sizeof Feedback, 0);
}

// May come before or after the header. The check needs Length and Size, so before the header the
// total is only stored and ReadHeader makes the check.
void TByteFormReader::TState::SetInputSize(uint64_t Total) {
  InputSize = Total;
  InputSizeKnown = true;
  if (HeaderRead) CheckSize(Total);
}

// Keeps the last FormIvSize bytes of what is passed, so the caller may hand in a longer end of the
// form. A shorter tail is stored too, but UseTail ignores it.
void TByteFormReader::TState::SetTail(const void* Tail, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Tail);
  const size_t k = Count < FormIvSize ? Count : FormIvSize;
  if (k > 0) std::memcpy(TailKept, p + Count - k, k);
  TailCount = k;
  if (HeaderRead) UseTail();
}

// Called by SetTail and by ReadHeader, so the tail takes effect whichever of the two comes second.
// Once a block has been deciphered, Feedback carries the chain and must not be reset; once data
// was dropped, an IV comes too late.
void TByteFormReader::TState::UseTail() {
  if (TailCount == FormIvSize && NeedsIv() && DataDone == 0 && !Dropped) SetInitVect(TailKept);
}

// Must come before the first data block of a chained mode. IvGiven stays unchanged for the
// comparison with the stored IV, while Feedback moves on with each span.
void TByteFormReader::TState::SetInitVect(const uint8_t Given[FormIvSize]) {
  std::memcpy(IvGiven, Given, FormIvSize);
  Feedback = LoadDataBlock(IvGiven);
  IvSet = true;
}

uint64_t TByteFormReader::TState::IvOffset() const {
  return HeaderRead ? ByteFormDataEnd(Length) : 0;
}

void TByteFormReader::TState::HeaderError(TFormatError Code, const std::string& Problem) const {
  detail::RaiseHeader(Code, Problem, InLine);
}

// Runs when the last header byte has arrived. The header check fills Mode and Length, FormSize
// derives Size from them, and only then can an announced input size be checked or a kept tail be
// used.
void TByteFormReader::TState::ReadHeader() {
  TFormatError Code = feVersion;
  std::string Problem;
  if (!detail::CheckByteFormHeader(Header, Mode, Length, Code, Problem)) {
    HeaderError(Code, Problem);
  }
  Cipher.CipherMode = Mode;
  FormSize(fkByteForm, Mode, static_cast<uint64_t>(Length), Size);
  HeaderRead = true;
  if (InputSizeKnown) CheckSize(InputSize);
  UseTail();
}

void TByteFormReader::TState::CheckSize(uint64_t Total) const {
  detail::CheckByteFormSize(Total, Length, Size);
}

// Deciphers a piece of the data part and returns the text bytes given out. Whole blocks are
// written to Out, so it can need more room than Count: with 8-byte blocks, 3 bytes held and 13 new
// ones write 16. In and Out must not overlap, because the bytes are copied with memcpy and
// deciphered in place.
size_t TByteFormReader::TState::Data(const uint8_t* In, size_t Count, uint8_t* Out) {
  using TEngine = TZavidizCipher::TModeEngine;
  // Update still counts these bytes as read, so parsing goes on to the end of the form. Dropped is
  // never cleared, and Finish raises for it even if an IV is set later.
  if (IsChainedMode(Mode) && !IvSet) {
    Dropped = true;
    return 0;
  }
  const uint64_t TextBytes = static_cast<uint64_t>(Length);
  size_t Written = 0;
  // Deciphers n whole blocks at Out + Written in place and keeps the text of them: the last
  // block's fill is checked and not given out.
  auto Blocks = [&](size_t n) {
    TEngine::Dispatch(Mode, [&]<TCipherMode M>(TEngine::Tag<M>) {
      TEngine::Span<M, false>(Cipher, Out + Written, n, Feedback);
    });
    const uint64_t Bytes = FormBlockSize * n;
    // Splits the blocks into text and fill. With 13 text bytes and 8 done, one more 8-byte block
    // gives 5 bytes of text and 3 of fill. DataDone then becomes 16, past TextBytes, so no further
    // block may follow or the subtraction would wrap; Update ensures this by cutting pieces at
    // ByteFormDataEnd.
    const uint64_t Text = TextBytes - DataDone < Bytes ? TextBytes - DataDone : Bytes;
    for (uint64_t i = Text; i < Bytes; ++i) {
      FillZero = FillZero && Out[Written + i] == 0;
      Out[Written + i] = 0;
    }
    DataDone += Bytes;
    Written += static_cast<size_t>(Text);
  };
  if (HeldCount > 0) {
    const size_t k = Count < FormBlockSize - HeldCount ? Count : FormBlockSize - HeldCount;
    std::memcpy(Held + HeldCount, In, k);
    HeldCount += k;
    In += k;
    Count -= k;
    if (HeldCount < FormBlockSize) return 0;
    std::memcpy(Out, Held, FormBlockSize);
    HeldCount = 0;
    Blocks(1);
  }
  const size_t n = Count / FormBlockSize;
  if (n > 0) {
    std::memcpy(Out + Written, In, FormBlockSize * n);
    Blocks(n);
    In += FormBlockSize * n;
    Count -= FormBlockSize * n;
  }
  // Held is empty here, and fewer than FormBlockSize bytes are left for the next piece to
  // complete.
  if (Count > 0) std::memcpy(Held, In, Count);
  HeldCount = Count;
  return Written;
}

// Each turn of the loop handles the part of the piece that lies in one region: header, data,
// stored IV or trailing bytes. Read, the count of all bytes so far, selects the region, so pieces
// may be cut anywhere. Text is given out before the fill and the stored IV are checked; it is
// confirmed only when Finish returns without raising.
size_t TByteFormReader::TState::Update(const void* In, size_t Count, void* Out) {
  if (Finished) detail::RaiseSequence("the byte form reader has finished");
  const auto* p = static_cast<const uint8_t*>(In);
  auto* O = static_cast<uint8_t*>(Out);
  size_t Written = 0;
  while (Count > 0) {
    size_t k = 0;
    if (!HeaderRead) {
      k = FormHeaderSize - Read < Count ? FormHeaderSize - Read : Count;
      std::memcpy(Header + Read, p, k);
      Read += k;
      if (Read == FormHeaderSize) ReadHeader();
    } else if (Read < ByteFormDataEnd(Length)) {
      const uint64_t Left = ByteFormDataEnd(Length) - Read;
      k = Left < Count ? static_cast<size_t>(Left) : Count;
      Written += Data(p, k, O + Written);
      Read += k;
    } else if (Read < Size) {
      // The stored IV: compared with the one handed in.
      const uint64_t Left = Size - Read;
      k = Left < Count ? static_cast<size_t>(Left) : Count;
      for (size_t i = 0; i < k; ++i) {
        IvDiffers = IvDiffers || (IvSet && p[i] != IvGiven[IvSeen + i]);
      }
      IvSeen += k;
      Read += k;
    } else {
      // Bytes after the form: counted for the size check.
      k = Count;
      Read += k;
    }
    p += k;
    Count -= k;
  }
  return Written;
}

// Finished is set first, so a Finish that raises also ends the reader. The header test must
// precede CheckSize, which uses Length and Size. The IV tests precede the fill test because a
// wrong IV can spoil the fill as well.
void TByteFormReader::TState::Finish() {
  if (Finished) detail::RaiseSequence("the byte form reader has finished");
  Finished = true;
  detail::SecureWipe(Held, sizeof Held, 0);
  if (!HeaderRead) detail::RaiseSize(feTruncated, Read, FormHeaderSize);
  CheckSize(InputSizeKnown ? InputSize : Read);
  if (InputSizeKnown && Read != InputSize) {
    detail::RaiseSequence("the input was not the size announced");
  }
  if (Dropped) detail::RaiseSequence("the IV was not handed in before the data");
  if (IvDiffers) detail::RaiseSequence("the IV handed in is not the one behind the data");
  if (!FillZero) detail::RaiseFill();
}

TByteFormReader::TByteFormReader(const std::string& Key) : FState(std::make_unique<TState>(Key)) {}

TByteFormReader::~TByteFormReader() = default;

void TByteFormReader::SetInputSize(uint64_t Size) {
  FState->SetInputSize(Size);
}

void TByteFormReader::SetTail(const void* Tail, size_t Count) {
  FState->SetTail(Tail, Count);
}

size_t TByteFormReader::Update(const void* In, size_t Count, void* Out) {
  return FState->Update(In, Count, Out);
}

bool TByteFormReader::HeaderRead() const {
  return FState->HeaderRead;
}

TCipherMode TByteFormReader::Mode() const {
  return FState->Mode;
}

int64_t TByteFormReader::TextLength() const {
  return FState->Length;
}

bool TByteFormReader::NeedsIv() const {
  return FState->NeedsIv();
}

uint64_t TByteFormReader::IvOffset() const {
  return FState->IvOffset();
}

uint64_t TByteFormReader::Size() const {
  return FState->Size;
}

bool TByteFormReader::FillChecksKey() const {
  return FState->FillChecksKey();
}

// In a chained mode, either call SetTail early or pass the header alone to Update, then ask
// NeedsIv and set the IV. A piece holding header and data together loses its data if no IV is
// known by then.
void TByteFormReader::SetInitVect(const uint8_t Iv[FormIvSize]) {
  FState->SetInitVect(Iv);
}

void TByteFormReader::Finish() {
  FState->Finish();
}

}  // namespace norvane
