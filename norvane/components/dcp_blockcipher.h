// TDCP_blockcipher: the abstract base of the block-cipher components: key set-up with an
// optional initialisation vector, wiping, resetting the chaining vector, and ECB, CBC and
// 8-bit CFB in both directions. The published Algorithm, BlockSize and MaxKeySize always
// read what the concrete class set; writes to them go to discard fields.
#pragma once

#include <cstdint>
#include <string>

#include "norvane/export.h"
#include "norvane/host/component.h"

namespace norvane {

class NORVANE_API TDCP_blockcipher : public TComponent {
 public:
  // Builds the component base; the concrete constructor burns at its end.
  explicit TDCP_blockcipher(TComponent* AOwner = nullptr);
  // The concrete destructor burns an initialised cipher before this runs.
  ~TDCP_blockcipher() override;

  // Keys the cipher with Size bits of Key (Key holds Size / 8 bytes). InitVector points to
  // one block, or is null for the vector the concrete class derives from the key.
  virtual void Init(const void* Key, int32_t Size, const void* InitVector) = 0;
  // Overwrites the key and chaining state; the cipher is then not initialised.
  virtual void Burn() = 0;
  // Returns the chaining vector to the one set up by Init.
  virtual void Reset() = 0;
  // One block from Source to Dest.
  virtual void EncryptECB(const void* Source, void* Dest) = 0;
  virtual void DecryptECB(const void* Source, void* Dest) = 0;
  // Size bytes from Source to Dest (which may be the same buffer), chained through the
  // chaining vector.
  virtual void EncryptCBC(const void* Source, void* Dest, int32_t Size) = 0;
  virtual void DecryptCBC(const void* Source, void* Dest, int32_t Size) = 0;
  virtual void EncryptCFB(const void* Source, void* Dest, int32_t Size) = 0;
  virtual void DecryptCFB(const void* Source, void* Dest, int32_t Size) = 0;

  // Keys the cipher with the SHA-1 digest of Key (all its bytes), min(MaxKeySize, 160)
  // bits of it, and the derived vector. Exceptions of Init pass through; the digest is
  // wiped on every path.
  void InitStr(const std::string& Key);

  // Published: the cipher's name, block size and largest key size, in bits.
  const std::string& Algorithm() const { return AlgorithmValue; }
  void SetAlgorithm(const std::string& Value) { DiscardText = Value; }
  int32_t BlockSize() const { return BlockSizeValue; }
  void SetBlockSize(int32_t Value) { DiscardNumber = Value; }
  int32_t MaxKeySize() const { return MaxKeySizeValue; }
  void SetMaxKeySize(int32_t Value) { DiscardNumber = Value; }

 protected:
  void GetProperties(TPropertyList& List) const override;

  int32_t AlgorithmNumber = 0;  // set by the concrete class (Blowfish: 5); not read here
  bool IsInitialized = false;   // from a successful Init until the next Burn
  std::string AlgorithmValue;   // the cipher's name
  int32_t BlockSizeValue = 0;   // block size in bits
  int32_t MaxKeySizeValue = 0;  // largest key size in bits
  std::string DiscardText;      // receives writes to Algorithm; never read
  int32_t DiscardNumber = 0;    // receives writes to BlockSize and MaxKeySize; never read
};

}  // namespace norvane
