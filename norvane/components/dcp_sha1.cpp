#include "norvane/components/dcp_sha1.h"

#include <cstring>

#include "norvane/components/sha1_blocks.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

constexpr uint32_t kInitialChain[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                       0xC3D2E1F0u};

[[noreturn]] void NotInitialized() {
  throw Exception("SHA1: Not initialized");
}

}  // namespace

TDCP_sha1::TDCP_sha1(TComponent* AOwner) : TDCP_hash(AOwner, "SHA1", 160, 2) {
  Burn();
}

void TDCP_sha1::Init() {
  Burn();
  std::memcpy(ChainWords, kInitialChain, sizeof ChainWords);
  IsInitialized = true;
}

void TDCP_sha1::Burn() {
  BitCountHigh = 0;
  BitCountLow = 0;
  BlockFill = 0;
  detail::SecureWipe(BlockBuffer, sizeof BlockBuffer, 0);
  detail::SecureWipe(ChainWords, sizeof ChainWords, 0);
  IsInitialized = false;
}

void TDCP_sha1::UpdateLen(uint32_t Bits) {
  BitCountLow += Bits;
  if (BitCountLow < Bits) ++BitCountHigh;
}

void TDCP_sha1::Compress() {
  BlockFill = 0;
  detail::Sha1CompressBlocks(ChainWords, BlockBuffer, 1);
  detail::SecureWipe(BlockBuffer, sizeof BlockBuffer, 0);
}

void TDCP_sha1::Update(const void* Buffer, int32_t Size) {
  if (!IsInitialized) NotInitialized();
  if (Size <= 0) return;
  // 8 * Size (below 2^34) added to the 64-bit bit count, which wraps modulo 2^64: the carry
  // out of BitCountLow goes into BitCountHigh, as UpdateLen does. Written out here rather
  // than calling UpdateLen, an exported member that the shared library cannot inline.
  const uint64_t Bits =
      ((uint64_t{BitCountHigh} << 32) | BitCountLow) + uint64_t{static_cast<uint32_t>(Size)} * 8u;
  BitCountHigh = static_cast<uint32_t>(Bits >> 32);
  BitCountLow = static_cast<uint32_t>(Bits);

  const uint8_t* p = static_cast<const uint8_t*>(Buffer);
  const uint32_t Left = static_cast<uint32_t>(Size);
  const uint32_t Fill = BlockFill;
  if (Left < 64 - Fill) {
    // The bytes fit in the block: one copy, with nothing kept across the call.
    BlockFill = Fill + Left;
    std::memcpy(BlockBuffer + Fill, p, Left);
    return;
  }
  UpdateBlocks(p, Left);
}

[[gnu::noinline]] void TDCP_sha1::UpdateBlocks(const uint8_t* p, uint32_t Left) {
  while (Left > 0) {
    const uint32_t Free = 64 - BlockFill;
    if (Left < Free) {
      std::memcpy(BlockBuffer + BlockFill, p, Left);
      BlockFill += Left;
      return;
    }
    if (BlockFill == 0) {
      // Whole blocks are compressed straight from the caller's bytes, which leaves the same
      // state as copying each through BlockBuffer (empty and zero afterwards).
      const uint32_t Whole = Left / 64;
      detail::Sha1CompressBlocks(ChainWords, p, Whole);
      p += 64 * size_t{Whole};
      Left -= 64 * Whole;
      continue;
    }
    std::memcpy(BlockBuffer + BlockFill, p, Free);
    p += Free;
    Left -= Free;
    Compress();
  }
}

void TDCP_sha1::Final(void* Digest) {
  if (!IsInitialized) NotInitialized();
  // 0x80, zeros and the bit count (BitCountHigh, then BitCountLow, big-endian) after the
  // BlockFill waiting bytes, in one block or, from 56 bytes on, two, and the chaining words
  // to Digest (H0 first, each big-endian); the Burn below wipes BlockBuffer, ChainWords and
  // BlockFill. The SHA-NI path writes the digest from its registers, so the final chaining
  // value is never stored where the next message's Init puts its initial one.
  detail::Sha1Finish(ChainWords, BlockBuffer, BlockFill,
                     (uint64_t{BitCountHigh} << 32) | BitCountLow, static_cast<uint8_t*>(Digest));
  Burn();
}

}  // namespace norvane
