// TByteFormReader: the byte form read piece by piece and checked, the mode engine carrying
// the chaining value from one piece to the next (form_codec.h).
#include <cstring>
#include <string>

#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/form_header.h"
#include "norvane/frontend/mode_engine.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

using detail::ByteFormDataEnd;

}  // namespace

TByteFormReader::TByteFormReader(const std::string& Key) {
  FCipher.SetStringKey(Key);
}

TByteFormReader::~TByteFormReader() {
  detail::SecureWipe(FHeld, sizeof FHeld, 0);
  detail::SecureWipe(&FFeedback, sizeof FFeedback, 0);
}

void TByteFormReader::SetInputSize(uint64_t Size) {
  FInputSize = Size;
  FInputSizeKnown = true;
  if (FHeaderRead) CheckSize(Size);
}

void TByteFormReader::SetTail(const void* Tail, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Tail);
  const size_t k = Count < FormIvSize ? Count : FormIvSize;
  if (k > 0) std::memcpy(FTail, p + Count - k, k);
  FTailCount = k;
  if (FHeaderRead) UseTail();
}

void TByteFormReader::UseTail() {
  if (FTailCount == FormIvSize && NeedsIv() && FDataDone == 0 && !FDropped) SetInitVect(FTail);
}

void TByteFormReader::SetInitVect(const uint8_t Iv[FormIvSize]) {
  std::memcpy(FIv, Iv, FormIvSize);
  FFeedback = LoadDataBlock(FIv);
  FIvSet = true;
}

uint64_t TByteFormReader::IvOffset() const {
  return FHeaderRead ? ByteFormDataEnd(FLength) : 0;
}

void TByteFormReader::HeaderError(TFormatError Code, const std::string& Problem) const {
  detail::RaiseHeader(Code, Problem, FInLine);
}

void TByteFormReader::ReadHeader() {
  TFormatError Code = feVersion;
  std::string Problem;
  if (!detail::CheckByteFormHeader(FHeader, FMode, FLength, Code, Problem)) {
    HeaderError(Code, Problem);
  }
  FCipher.CipherMode = FMode;
  FormSize(fkByteForm, FMode, static_cast<uint64_t>(FLength), FSize);
  FHeaderRead = true;
  if (FInputSizeKnown) CheckSize(FInputSize);
  UseTail();
}

void TByteFormReader::CheckSize(uint64_t Total) const {
  detail::CheckByteFormSize(Total, FLength, FSize);
}

size_t TByteFormReader::Data(const uint8_t* In, size_t Count, uint8_t* Out) {
  using TEngine = TZavidizCipher::TModeEngine;
  if (IsChainedMode(FMode) && !FIvSet) {
    FDropped = true;
    return 0;
  }
  const uint64_t Length = static_cast<uint64_t>(FLength);
  size_t Written = 0;
  // Deciphers n whole blocks at Out + Written in place and keeps the text of them: the last
  // block's fill is checked and not given out.
  auto Blocks = [&](size_t n) {
    TEngine::Dispatch(FMode, [&]<TCipherMode M>(TEngine::Tag<M>) {
      TEngine::Span<M, false>(FCipher, Out + Written, n, FFeedback);
    });
    const uint64_t Bytes = FormBlockSize * n;
    const uint64_t Text = Length - FDataDone < Bytes ? Length - FDataDone : Bytes;
    for (uint64_t i = Text; i < Bytes; ++i) {
      FFillZero = FFillZero && Out[Written + i] == 0;
      Out[Written + i] = 0;
    }
    FDataDone += Bytes;
    Written += static_cast<size_t>(Text);
  };
  if (FHeldCount > 0) {
    const size_t k = Count < FormBlockSize - FHeldCount ? Count : FormBlockSize - FHeldCount;
    std::memcpy(FHeld + FHeldCount, In, k);
    FHeldCount += k;
    In += k;
    Count -= k;
    if (FHeldCount < FormBlockSize) return 0;
    std::memcpy(Out, FHeld, FormBlockSize);
    FHeldCount = 0;
    Blocks(1);
  }
  const size_t n = Count / FormBlockSize;
  if (n > 0) {
    std::memcpy(Out + Written, In, FormBlockSize * n);
    Blocks(n);
    In += FormBlockSize * n;
    Count -= FormBlockSize * n;
  }
  if (Count > 0) std::memcpy(FHeld, In, Count);
  FHeldCount = Count;
  return Written;
}

size_t TByteFormReader::Update(const void* In, size_t Count, void* Out) {
  if (FFinished) detail::RaiseSequence("the byte form reader has finished");
  const auto* p = static_cast<const uint8_t*>(In);
  auto* O = static_cast<uint8_t*>(Out);
  size_t Written = 0;
  while (Count > 0) {
    size_t k = 0;
    if (!FHeaderRead) {
      k = FormHeaderSize - FRead < Count ? FormHeaderSize - FRead : Count;
      std::memcpy(FHeader + FRead, p, k);
      FRead += k;
      if (FRead == FormHeaderSize) ReadHeader();
    } else if (FRead < ByteFormDataEnd(FLength)) {
      const uint64_t Left = ByteFormDataEnd(FLength) - FRead;
      k = Left < Count ? static_cast<size_t>(Left) : Count;
      Written += Data(p, k, O + Written);
      FRead += k;
    } else if (FRead < FSize) {
      // The stored IV: compared with the one handed in.
      const uint64_t Left = FSize - FRead;
      k = Left < Count ? static_cast<size_t>(Left) : Count;
      for (size_t i = 0; i < k; ++i) {
        FIvDiffers = FIvDiffers || (FIvSet && p[i] != FIv[FIvSeen + i]);
      }
      FIvSeen += k;
      FRead += k;
    } else {
      // Bytes after the form: counted for the size check.
      k = Count;
      FRead += k;
    }
    p += k;
    Count -= k;
  }
  return Written;
}

void TByteFormReader::Finish() {
  if (FFinished) detail::RaiseSequence("the byte form reader has finished");
  FFinished = true;
  detail::SecureWipe(FHeld, sizeof FHeld, 0);
  if (!FHeaderRead) detail::RaiseSize(feTruncated, FRead, FormHeaderSize);
  CheckSize(FInputSizeKnown ? FInputSize : FRead);
  if (FInputSizeKnown && FRead != FInputSize) {
    detail::RaiseSequence("the input was not the size announced");
  }
  if (FDropped) detail::RaiseSequence("the IV was not handed in before the data");
  if (FIvDiffers) detail::RaiseSequence("the IV handed in is not the one behind the data");
  if (!FFillZero) detail::RaiseFill();
}

}  // namespace norvane
