// Blowfish's block function and key expansion as plain portable routines over a P-array
// and four S-boxes, as in the published description of the cipher.
#pragma once

#include <cstdint>

namespace norvane::detail {

// Enciphers (Decipher: deciphers) the block whose big-endian halves are Left and Right, in
// place: sixteen Feistel rounds using PArray[0..17] in ascending (descending) order.
void BlowfishEncipher(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256], uint32_t& Left,
                      uint32_t& Right);
void BlowfishDecipher(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256], uint32_t& Left,
                      uint32_t& Right);

// The published key expansion: the initial tables, the key (KeyBytes of 1 to 56 bytes,
// used cyclically) mixed into the P-array, then 521 encipherings of a chained block that
// replace the P-array and the S-boxes in pairs.
void BlowfishExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                       uint32_t SubstBoxes[4][256]);

}  // namespace norvane::detail
