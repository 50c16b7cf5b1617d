// The tool's one way to hold a secret: WipeBytes overwrites memory so that the compiler
// cannot drop the stores; Secret holds a key, a passphrase or a buffer of plain text and is
// wiped, its whole capacity, when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvane::tool {

// Overwrites Count bytes at Data with zeros in a way the compiler cannot drop, although the
// memory is not read again.
void WipeBytes(void* Data, size_t Count);

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string Value) : FValue(std::move(Value)) {}
  // A buffer of Size zero bytes (plain text in flight, say).
  explicit Secret(size_t Size) : FValue(Size, '\0') {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& Other) noexcept : FValue(std::move(Other.FValue)) { Other.Wipe(); }
  Secret& operator=(Secret&& Other) noexcept;
  ~Secret() { Wipe(); }

  const std::string& Value() const { return FValue; }
  std::string& Mutable() { return FValue; }
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(FValue.data()); }
  char* Chars() { return FValue.data(); }
  size_t Size() const { return FValue.size(); }
  void Wipe();

 private:
  std::string FValue;
};

}  // namespace norvane::tool
