// The key rules that the front-end targets check against.
#pragma once

#include <string>

namespace norvane::fuzz {

// The message SetStringKey raises for Key, or the empty text for a key it accepts (6 to 48
// characters).
inline std::string KeyError(const std::string& Key) {
  if (Key.size() < 6) return "WARNING!: Zavidiz Cypher requires a key of at least six characters.";
  if (Key.size() > 48) return "Key must be shorter than 48 characters.";
  return std::string();
}

}  // namespace norvane::fuzz
