// The straightforward reference rounds of the own cipher: round by round through
// TSubKey::SetKey and the out-of-line S-boxes. The cipher takes fast paths that give the
// same results and falls back to these rounds for subkeys that the fast rounds cannot stand
// for; tests compare the two and benchmarks measure both. Internal API: not exported by the
// shared libraries; tests and benchmarks reach it through the internal static library.
#pragma once

#include <cstdint>

#include "norvane/core/data_block.h"
#include "norvane/core/vesk_cipher.h"

namespace norvane::internal {

// Makes Cipher take the straightforward reference rounds (On) or the fast paths again (Off),
// in every operation, the multi-block and chained ones included. Both give the same
// results; the switch is for tests and benchmarks.
void UseReferencePaths(TVeskCipher& Cipher, bool On);

// Encipher, Decipher, DoRoundE and DoRoundD of Cipher, the reference way (RoundKey is
// loaded and used exactly as the fast paths leave it).
TDataBlock ReferenceEncipher(TVeskCipher& Cipher, const TDataBlock& Block);
TDataBlock ReferenceDecipher(TVeskCipher& Cipher, const TDataBlock& Block);
TDataBlock ReferenceDoRoundE(TVeskCipher& Cipher, const TDataBlock& Block);
TDataBlock ReferenceDoRoundD(TVeskCipher& Cipher, const TDataBlock& Block);

}  // namespace norvane::internal
