// The straightforward reference rounds of the own cipher: round by round through
// TSubKey::SetKey and the out-of-line S-boxes. The cipher takes fast paths that give the
// same results and falls back to these rounds for subkeys that the fast rounds cannot stand
// for; tests compare the two and benchmarks measure both. Internal API.
#pragma once

#include <cstdint>

#include "norvane/core/data_block.h"
#include "norvane/core/key_schedule.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/export.h"

namespace norvane::internal {

// Encipher, Decipher, DoRoundE and DoRoundD of Cipher, the reference way (RoundKey is
// loaded and used exactly as the fast paths leave it).
NORVANE_API TDataBlock ReferenceEncipher(TVeskCipher& Cipher, const TDataBlock& Block);
NORVANE_API TDataBlock ReferenceDecipher(TVeskCipher& Cipher, const TDataBlock& Block);
NORVANE_API TDataBlock ReferenceDoRoundE(TVeskCipher& Cipher, const TDataBlock& Block);
NORVANE_API TDataBlock ReferenceDoRoundD(TVeskCipher& Cipher, const TDataBlock& Block);

// The key schedule has one implementation, which a cipher uses on both of its paths: a
// cipher's switch to its reference rounds leaves its schedule as it is.
inline void UseReferencePaths(TKeySchedule&, bool) {}

}  // namespace norvane::internal
