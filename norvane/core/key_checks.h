// The checks that a text key passes before any subkey is computed, shared by the key
// schedule, the cipher and the string format (which refuses an unknown mode without
// computing subkeys, but with the key's own message for a key these checks refuse).
// Internal to the library.
#pragma once

#include <string>

namespace norvane {
class TKeySchedule;
class TVeskCipher;
}  // namespace norvane

namespace norvane::detail {

// Raises "Key must have at least 6 characters.", "Key must be shorter than 48 characters."
// or "Must specify S-BOXES.", checked in this order.
void CheckScheduleKey(const TKeySchedule& Schedule, const std::string& Key);

// The cipher's checks: "WARNING!: Zavidiz Cypher requires a key of at least six
// characters." for fewer than 6 bytes, then CheckScheduleKey on its schedule.
void CheckCipherKey(const TVeskCipher& Cipher, const std::string& Key);

}  // namespace norvane::detail
