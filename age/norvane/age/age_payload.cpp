// The payload's chunks.
#include "age_payload.h"

#include <cstring>

#include "age_error.h"
#include "norvane/age/norvane_age.h"

namespace norvane::age {

// Cuts the plain text into chunks, seals each in place and passes it to the sink. The constructor
// derives the key and wipes its own copy even on a throw. Write fills the buffer, and Finish must
// be called once, after the last Write, to seal what remains.
TPayloadWriter::TPayloadWriter(const uint8_t FileKey[kFileKeySize], const uint8_t Nonce[16],
                               TSink& Out)
    : FOut(Out), FChunk(new uint8_t[kChunkSize + kTagSize]) {
  uint8_t key[kKeySize];
  try {
    HkdfSha256(FileKey, kFileKeySize, Nonce, 16, "payload", key);
    FCipher = std::make_unique<TChaChaPoly>(key);
  } catch (...) {
    Wipe(key, sizeof key);
    throw;
  }
  Wipe(key, sizeof key);
}

TPayloadWriter::~TPayloadWriter() {
  Wipe(FChunk.get(), kChunkSize + kTagSize);
}

void TPayloadWriter::Write(const uint8_t* Data, size_t Size) {
  while (Size > 0) {
    // Sealing waits for further input: 65536 bytes stay buffered for Finish, while one more byte
    // sends the full chunk out as not the last.
    if (FFill == kChunkSize) SealChunk(false);
    size_t part = kChunkSize - FFill < Size ? kChunkSize - FFill : Size;
    std::memcpy(FChunk.get() + FFill, Data, part);
    FFill += part;
    FPlainSize += part;
    Data += part;
    Size -= part;
  }
}

void TPayloadWriter::Finish() {
  SealChunk(true);
}

void TPayloadWriter::SealChunk(bool Last) {
  uint8_t nonce[12] = {};
  // The counter fills the low 8 of its 11 bytes; 2^64 chunks are never reached.
  for (int i = 0; i < 8; ++i) nonce[10 - i] = static_cast<uint8_t>(FCounter >> (8 * i));
  nonce[11] = Last ? 1 : 0;
  FCipher->Seal(nonce, FChunk.get(), FFill, FChunk.get());
  FOut.Put(FChunk.get(), FFill + kTagSize);
  FFill = 0;
  ++FCounter;
}

}  // namespace norvane::age
