/*
 * Runs the data of a byte form through the cipher in 64 KiB chunks, each changed in place in one
 * buffer and handed to a sink. What ties the chunks together is the feedback block from
 * NextFeedback: EncipherData passes it on in Cipher.InitVect, DecipherData in the eight bytes
 * behind the chunk's data. Both expect the mode to be set on the cipher beforehand.
 */
#include "io/byte_form_cipher.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/exit_status.h"
#include "io/byte_form.h"
#include "io/input.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "terminal/progress.h"
#include "terminal/secret.h"

namespace norvane::tool {
namespace {

constexpr size_t kChunkBlocks = 8 * 1024;  // 64 KiB of data a chunk

// The feedback after a chunk: the last enciphered block in CBC and CFB; in OFB the key
// stream, the last enciphered block exclusive-or the last plain block.
TDataBlock NextFeedback(uint8_t Mode, const uint8_t* LastCipher, const uint8_t* LastPlain) {
  uint8_t block[8];
  std::memcpy(block, LastCipher, 8);
  // OFB makes cipher text as plain text exclusive-or key stream, so combining the two gives the
  // key stream back.
  if (Mode == cmOFB) {
    for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(block[i] ^ LastPlain[i]);
  }
  return LoadDataBlock(block);
}

// Wipes in the destructor, so plain text is cleared also when a read, the cipher or the sink
// throws.
struct Wiped {
  std::vector<uint8_t> Bytes;
  explicit Wiped(size_t Size) : Bytes(Size) {}
  ~Wiped() { WipeBytes(Bytes.data(), Bytes.size()); }
};

}  // namespace

void EncipherData(TZavidizCipher& Cipher, const std::string& Key, Input& In, int64_t Length,
                  const ByteSink& Out, Progress& Shown) {
  const uint8_t mode = Cipher.CipherMode;
  const bool chained = IsChained(mode);
  // InitVect changes with every chunk, so the starting vector is kept, to be stored behind the
  // data and put back at the end.
  const TDataBlock iv = Cipher.InitVect;
  Wiped buffer(8 * kChunkBlocks + 8);
  uint8_t lastPlain[8];
  for (int64_t done = 0; done < Length;) {
    const size_t text = static_cast<size_t>(std::min<int64_t>(8 * kChunkBlocks, Length - done));
    const size_t blocks = (text + 7) / 8;
    In.ReadAt(done, buffer.Bytes.data(), text);
    // Only the last chunk can have a gap to fill: a text of 65541 bytes leaves 5 for the second
    // chunk, which becomes one block with 3 zero bytes.
    std::memset(buffer.Bytes.data() + text, 0, 8 * blocks - text);
    // Must come before CipherBuffer, which overwrites the plain text that OFB needs for its
    // feedback.
    std::memcpy(lastPlain, buffer.Bytes.data() + 8 * (blocks - 1), 8);
    const size_t count = 8 * blocks + (chained ? 8 : 0);
    if (Cipher.CipherBuffer(buffer.Bytes.data(), static_cast<int32_t>(count), Key) != crOK) {
      WipeBytes(lastPlain, sizeof lastPlain);
      Fail(ExitStatus::Failure, "enciphering failed");
    }
    if (chained) {
      Cipher.InitVect = NextFeedback(mode, buffer.Bytes.data() + 8 * (blocks - 1), lastPlain);
    }
    Out(buffer.Bytes.data(), 8 * blocks);
    done += static_cast<int64_t>(text);
    Shown.Update(done);
  }
  WipeBytes(lastPlain, sizeof lastPlain);
  Cipher.InitVect = iv;
  if (chained) {
    uint8_t stored[8];
    StoreDataBlock(iv, stored);
    Out(stored, sizeof stored);
  }
}

bool DecipherData(TZavidizCipher& Cipher, const std::string& Key, Input& In, int64_t Length,
                  const ByteSink& Out, Progress& Shown) {
  const uint8_t mode = Cipher.CipherMode;
  const bool chained = IsChained(mode);
  const int64_t data = PaddedSize(Length);
  uint8_t feedback[8] = {0};
  // The vector lies behind the data and is needed for the first chunk, hence an input that can be
  // read at any offset.
  if (chained) In.ReadAt(kHeaderSize + data, feedback, sizeof feedback);
  Wiped buffer(8 * kChunkBlocks + 8);
  bool fillIsZero = true;
  for (int64_t done = 0; done < data;) {
    // Both data and the chunk size are multiples of 8, so count is too, and there is always a last
    // block at count - 8.
    const size_t count = static_cast<size_t>(std::min<int64_t>(8 * kChunkBlocks, data - done));
    In.ReadAt(kHeaderSize + done, buffer.Bytes.data(), count);
    uint8_t lastCipher[8];
    // Saved before deciphering in place destroys it; it is the next chunk's feedback.
    std::memcpy(lastCipher, buffer.Bytes.data() + count - 8, 8);
    if (chained) std::memcpy(buffer.Bytes.data() + count, feedback, 8);
    const size_t total = count + (chained ? 8 : 0);
    if (Cipher.DecipherBuffer(buffer.Bytes.data(), static_cast<int32_t>(total), Key) != crOK) {
      Fail(ExitStatus::Failure, "deciphering failed");
    }
    if (chained) {
      uint8_t next[8];
      StoreDataBlock(NextFeedback(mode, lastCipher, buffer.Bytes.data() + count - 8), next);
      std::memcpy(feedback, next, 8);
    }
    // With Length 13 and 16 bytes of data, 13 go to the sink and the other 3 are checked for zero.
    const size_t text = static_cast<size_t>(std::clamp<int64_t>(Length - done, 0, count));
    Out(buffer.Bytes.data(), text);
    fillIsZero = fillIsZero && std::all_of(buffer.Bytes.data() + text, buffer.Bytes.data() + count,
                                           [](uint8_t b) { return b == 0; });
    done += static_cast<int64_t>(count);
    Shown.Update(kHeaderSize + done);
  }
  WipeBytes(feedback, sizeof feedback);
  // The sink has received the text by now, so the caller has to decide what a false result means
  // for the output.
  return fillIsZero;
}

}  // namespace norvane::tool
