// The age payload: STREAM over ChaCha20-Poly1305 in chunks of 64 KiB of plain text, each
// sealed under the payload key with the nonce (11-byte big-endian chunk counter, then 1 for
// the last chunk and 0 before it). A full chunk is held back until more text shows that it
// is not the last, so a text of a whole number of chunks ends with a full last chunk, and
// only the empty text has an empty one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "age_crypto.h"
#include "age_sink.h"

namespace norvane::age {

class TPayloadWriter {
 public:
  static constexpr size_t kChunkSize = 65536;

  // The payload key is HKDF(file key, nonce, "payload"); the caller has written the nonce.
  TPayloadWriter(const uint8_t FileKey[kFileKeySize], const uint8_t Nonce[16], TSink& Out);
  ~TPayloadWriter();
  TPayloadWriter(const TPayloadWriter&) = delete;
  TPayloadWriter& operator=(const TPayloadWriter&) = delete;

  void Write(const uint8_t* Data, size_t Size);
  // Seals and writes the last chunk.
  void Finish();
  uint64_t PlainSize() const { return FPlainSize; }

 private:
  void SealChunk(bool Last);

  std::unique_ptr<TChaChaPoly> FCipher;
  TSink& FOut;
  // The chunk being filled, sealed in place (the tag behind it), so no plain text stays
  // behind once a chunk is out.
  std::unique_ptr<uint8_t[]> FChunk;
  size_t FFill = 0;
  uint64_t FCounter = 0;
  uint64_t FPlainSize = 0;
};

}  // namespace norvane::age
