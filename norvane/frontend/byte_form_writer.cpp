// TByteFormWriter: the byte form written piece by piece, the mode engine carrying the
// chaining value from one piece to the next (form_codec.h).
#include <cstring>
#include <memory>
#include <string>

#include "norvane/core/key_checks.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_codec_state.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/mode_engine.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/format.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

// The length is needed up front because the header, which stores it, is written before any text.
TByteFormWriter::TState::TState(const std::string& Key, TCipherMode Mode,
                                const TDataBlock& InitVect, uint64_t TextLength)
    : Length(TextLength) {
  if (TextLength > static_cast<uint64_t>(MaxByteFormText)) {
    throw EFormatError(feTooLong, detail::TooLargeMessage(fkByteForm));
  }
  // As CipherString: the key's limits first, and no subkeys for a mode that is refused.
  if (!IsKnownMode(Mode)) {
    detail::CheckCipherKey(Cipher, Key);
    throw EFormatError(feMode, Format("unknown cipher mode %d; the text was not enciphered.",
                                      {static_cast<int>(Mode)}));
  }
  Cipher.SetStringKey(Key);
  Cipher.CipherMode = Mode;
  Cipher.InitVect = InitVect;
  // Without chaining the IV is neither checked here nor written by Finish.
  if (IsChainedMode(Mode)) Cipher.CheckInitVect();
  // Feedback is a separate copy that the engine advances; Finish writes the starting value from
  // Cipher.InitVect.
  Feedback = InitVect;
  FormSize(fkByteForm, Mode, TextLength, Size);
}

TByteFormWriter::TState::~TState() {
  detail::SecureWipe(Held, sizeof Held, 0);
  detail::SecureWipe(&Feedback, sizeof Feedback, 0);
}

// Returns the bytes written, which can be fewer or more than Count. With 8-byte blocks, a first
// piece of 5 bytes yields only the header; 5 more yield one block and leave 2 bytes held. Text and
// Out must not overlap, since blocks are copied with memcpy and enciphered in place.
size_t TByteFormWriter::TState::Update(const void* Text, size_t Count, void* Out) {
  using TEngine = TZavidizCipher::TModeEngine;
  if (Finished) detail::RaiseSequence("the byte form writer has finished");
  // Taken never exceeds Length, so the subtraction cannot wrap, whereas Taken + Count could. A
  // refused piece changes nothing, as this comes before any output.
  if (Count > Length - Taken) detail::RaiseSequence("more text than announced");
  const auto* In = static_cast<const uint8_t*>(Text);
  auto* O = static_cast<uint8_t*>(Out);
  size_t Written = 0;
  if (!HeaderOut) {
    detail::Store32LE(O, static_cast<uint32_t>(FormVersion));
    detail::Store32LE(O + FormLengthAt, static_cast<uint32_t>(Length));
    O[FormModeAt] = Cipher.CipherMode;
    std::memset(O + FormReservedAt, 0, FormReservedSize);
    Written = FormHeaderSize;
    HeaderOut = true;
  }
  // Finish calls with a null Text and relies on this return to get just the header, if it is still
  // due.
  if (Count == 0) return Written;
  Taken += Count;
  // The lambda works on Written, In and Count by reference. Its early return for a block that is
  // still incomplete leaves only the lambda, so a header written above is still reported to the
  // caller.
  TEngine::Dispatch(Cipher.CipherMode, [&]<TCipherMode M>(TEngine::Tag<M>) {
    // A block begun by an earlier piece first.
    if (HeldCount > 0) {
      const size_t k = Count < FormBlockSize - HeldCount ? Count : FormBlockSize - HeldCount;
      std::memcpy(Held + HeldCount, In, k);
      HeldCount += k;
      In += k;
      Count -= k;
      if (HeldCount < FormBlockSize) return;
      std::memcpy(O + Written, Held, FormBlockSize);
      // Held contains plain text here, so it is wiped as soon as the block has been copied out.
      detail::SecureWipe(Held, sizeof Held, 0);
      HeldCount = 0;
      TEngine::Span<M, true>(Cipher, O + Written, 1, Feedback);
      Written += FormBlockSize;
    }
    const size_t Blocks = Count / FormBlockSize;
    if (Blocks > 0) {
      std::memcpy(O + Written, In, FormBlockSize * Blocks);
      TEngine::Span<M, true>(Cipher, O + Written, Blocks, Feedback);
      Written += FormBlockSize * Blocks;
      In += FormBlockSize * Blocks;
      Count -= FormBlockSize * Blocks;
    }
    if (Count > 0) std::memcpy(Held, In, Count);
    HeldCount = Count;
  });
  return Written;
}

// Out may have to take the header, one block and the IV in this one call. Missing text is refused
// before Finished is set, so the caller can still supply the rest and call again.
size_t TByteFormWriter::TState::Finish(void* Out) {
  using TEngine = TZavidizCipher::TModeEngine;
  if (Finished) detail::RaiseSequence("the byte form writer has finished");
  if (Taken != Length) detail::RaiseSequence("less text than announced");
  // The header (when no piece came) and the text's last block, filled with zeros.
  size_t Written = Update(nullptr, 0, Out);
  auto* O = static_cast<uint8_t*>(Out);
  // Set only after the Update call above, which would raise otherwise.
  Finished = true;
  // A text of 13 bytes leaves 5 held, filled with 3 zeros for an 8-byte block. A text that ends on
  // a block boundary gets no extra block; the length in the header tells the reader where the text
  // ends.
  if (HeldCount > 0) {
    std::memcpy(O + Written, Held, HeldCount);
    std::memset(O + Written + HeldCount, 0, FormBlockSize - HeldCount);
    detail::SecureWipe(Held, sizeof Held, 0);
    HeldCount = 0;
    TEngine::Dispatch(Cipher.CipherMode, [&]<TCipherMode M>(TEngine::Tag<M>) {
      TEngine::Span<M, true>(Cipher, O + Written, 1, Feedback);
    });
    Written += FormBlockSize;
  }
  // The IV goes behind the data, so a reader of a chained form must fetch it ahead of deciphering.
  // An empty text has no IV and consists of the header alone.
  if (IsChainedMode(Cipher.CipherMode) && Length > 0) {
    StoreDataBlock(Cipher.InitVect, O + Written);
    Written += FormIvSize;
  }
  return Written;
}

TByteFormWriter::TByteFormWriter(const std::string& Key, TCipherMode Mode,
                                 const TDataBlock& InitVect, uint64_t TextLength)
    : FState(std::make_unique<TState>(Key, Mode, InitVect, TextLength)) {}

TByteFormWriter::~TByteFormWriter() = default;

size_t TByteFormWriter::Update(const void* Text, size_t Count, void* Out) {
  return FState->Update(Text, Count, Out);
}

size_t TByteFormWriter::Finish(void* Out) {
  return FState->Finish(Out);
}

uint64_t TByteFormWriter::Size() const {
  return FState->Size;
}

}  // namespace norvane
