// The straightforward reference paths of the own cipher and its key schedule: round by
// round through TSubKey::SetKey and the out-of-line S-boxes, and the key schedule over
// memory streams. The classes take fast paths that give the same results; tests compare
// the two and benchmarks measure both. Internal API, exported for tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>

#include "norvane/core/data_block.h"
#include "norvane/core/key_schedule.h"
#include "norvane/core/key_schedule_side.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/export.h"

namespace norvane::internal {

// Makes Cipher and its key schedule take the straightforward reference paths (On) or the
// fast paths again (Off), in every operation, the multi-block and chained ones included.
// Both give the same results; the switch is for tests and benchmarks.
NORVANE_API void UseReferencePaths(TVeskCipher& Cipher, bool On);

// Encipher, Decipher, DoRoundE and DoRoundD of Cipher, the reference way (RoundKey is
// loaded and used exactly as the fast paths leave it).
NORVANE_API TDataBlock ReferenceEncipher(TVeskCipher& Cipher, const TDataBlock& Block);
NORVANE_API TDataBlock ReferenceDecipher(TVeskCipher& Cipher, const TDataBlock& Block);
NORVANE_API TDataBlock ReferenceDoRoundE(TVeskCipher& Cipher, const TDataBlock& Block);
NORVANE_API TDataBlock ReferenceDoRoundD(TVeskCipher& Cipher, const TDataBlock& Block);

// ComputeSubKeysOf of Schedule, the reference way: no remembered key, the rounds of both
// sides through their memory streams.
NORVANE_API bool ReferenceComputeSubKeysOf(TKeySchedule& Schedule, const std::string& Key);
// DoRoundToGetSubKey of Side, the reference way.
NORVANE_API uint16_t ReferenceDoRoundToGetSubKey(TKeyScheduleSide& Side, uint16_t Seed,
                                                 uint16_t& Half);

}  // namespace norvane::internal
