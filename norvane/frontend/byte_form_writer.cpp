// TByteFormWriter: the byte form written piece by piece, the mode engine carrying the
// chaining value from one piece to the next (form_codec.h).
#include <cstring>
#include <string>

#include "norvane/core/key_checks.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/mode_engine.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/format.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

// FLength and FSize are fixed here from the announced length, which the header carries before any
// text is seen; Update and Finish hold the caller to it.
TByteFormWriter::TByteFormWriter(const std::string& Key, TCipherMode Mode,
                                 const TDataBlock& InitVect, uint64_t TextLength)
    : FLength(TextLength) {
  if (TextLength > static_cast<uint64_t>(MaxByteFormText)) {
    throw EFormatError(feTooLong, detail::TooLargeMessage(fkByteForm));
  }
  // As CipherString: the key's limits first, and no subkeys for a mode that is refused.
  if (!IsKnownMode(Mode)) {
    detail::CheckCipherKey(FCipher, Key);
    throw EFormatError(feMode, Format("unknown cipher mode %d; the text was not enciphered.",
                                      {static_cast<int>(Mode)}));
  }
  FCipher.SetStringKey(Key);
  FCipher.CipherMode = Mode;
  FCipher.InitVect = InitVect;
  if (IsChainedMode(Mode)) FCipher.CheckInitVect();
  // Chaining advances this copy; Finish stores the IV from FCipher.InitVect.
  FFeedback = InitVect;
  FormSize(fkByteForm, Mode, TextLength, FSize);
}

TByteFormWriter::~TByteFormWriter() {
  detail::SecureWipe(FHeld, sizeof FHeld, 0);
  detail::SecureWipe(&FFeedback, sizeof FFeedback, 0);
}

// The first call puts the 12-byte header in front, even for an empty piece. After that only whole
// blocks come out, and up to 7 bytes wait in FHeld for the next call.
size_t TByteFormWriter::Update(const void* Text, size_t Count, void* Out) {
  using TEngine = TZavidizCipher::TModeEngine;
  if (FFinished) detail::RaiseSequence("the byte form writer has finished");
  // Written as a subtraction because FTaken + Count could wrap; FTaken never exceeds FLength, so
  // the difference cannot.
  if (Count > FLength - FTaken) detail::RaiseSequence("more text than announced");
  const auto* In = static_cast<const uint8_t*>(Text);
  auto* O = static_cast<uint8_t*>(Out);
  size_t Written = 0;
  if (!FHeaderOut) {
    detail::Store32LE(O, static_cast<uint32_t>(FormVersion));
    // The constructor's limit keeps the length within the signed 32-bit field.
    detail::Store32LE(O + FormLengthAt, static_cast<uint32_t>(FLength));
    O[FormModeAt] = FCipher.CipherMode;
    std::memset(O + FormReservedAt, 0, FormReservedSize);
    Written = FormHeaderSize;
    FHeaderOut = true;
  }
  // Finish passes a null Text with a count of 0, so this return comes before any copying.
  if (Count == 0) return Written;
  FTaken += Count;
  TEngine::Dispatch(FCipher.CipherMode, [&]<TCipherMode M>(TEngine::Tag<M>) {
    // A block begun by an earlier piece first.
    if (FHeldCount > 0) {
      const size_t k = Count < FormBlockSize - FHeldCount ? Count : FormBlockSize - FHeldCount;
      std::memcpy(FHeld + FHeldCount, In, k);
      FHeldCount += k;
      In += k;
      Count -= k;
      // Leaves only the lambda: with 3 bytes held and 4 more, 7 are held and nothing is enciphered
      // yet.
      if (FHeldCount < FormBlockSize) return;
      std::memcpy(O + Written, FHeld, FormBlockSize);
      // FHeld holds clear text here, so it is wiped as soon as the block has moved to Out.
      detail::SecureWipe(FHeld, sizeof FHeld, 0);
      FHeldCount = 0;
      TEngine::Span<M, true>(FCipher, O + Written, 1, FFeedback);
      Written += FormBlockSize;
    }
    const size_t Blocks = Count / FormBlockSize;
    if (Blocks > 0) {
      std::memcpy(O + Written, In, FormBlockSize * Blocks);
      TEngine::Span<M, true>(FCipher, O + Written, Blocks, FFeedback);
      Written += FormBlockSize * Blocks;
      In += FormBlockSize * Blocks;
      Count -= FormBlockSize * Blocks;
    }
    // Fewer than 8 bytes are left and FHeld is empty at this point, so they go to its start.
    if (Count > 0) std::memcpy(FHeld, In, Count);
    FHeldCount = Count;
  });
  return Written;
}

size_t TByteFormWriter::Finish(void* Out) {
  using TEngine = TZavidizCipher::TModeEngine;
  if (FFinished) detail::RaiseSequence("the byte form writer has finished");
  // The header may already be out with the announced length, so a shorter text cannot be accepted.
  if (FTaken != FLength) detail::RaiseSequence("less text than announced");
  // The header (when no piece came) and the text's last block, filled with zeros.
  size_t Written = Update(nullptr, 0, Out);
  auto* O = static_cast<uint8_t*>(Out);
  // Must follow the call of Update, which refuses to run once this is set.
  FFinished = true;
  if (FHeldCount > 0) {
    std::memcpy(O + Written, FHeld, FHeldCount);
    // A text of 13 bytes has 5 held and gets 3 zeros; a multiple of 8 holds nothing and gets no
    // extra block.
    std::memset(O + Written + FHeldCount, 0, FormBlockSize - FHeldCount);
    detail::SecureWipe(FHeld, sizeof FHeld, 0);
    FHeldCount = 0;
    TEngine::Dispatch(FCipher.CipherMode, [&]<TCipherMode M>(TEngine::Tag<M>) {
      TEngine::Span<M, true>(FCipher, O + Written, 1, FFeedback);
    });
    Written += FormBlockSize;
  }
  // The same condition as in FormSize: 13 bytes in CBC make 12 + 16 + 8 = 36, an empty text the
  // header alone.
  if (IsChainedMode(FCipher.CipherMode) && FLength > 0) {
    StoreDataBlock(FCipher.InitVect, O + Written);
    Written += FormIvSize;
  }
  return Written;
}

}  // namespace norvane
