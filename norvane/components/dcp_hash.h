// TDCP_hash: the abstract base of the hash components (start a message, feed bytes, finish
// into a digest, wipe). The published Algorithm and HashSize always read what the concrete
// class set; a write to them (by code or by ReadComponent) goes to a discard field.
#pragma once

#include <cstdint>
#include <string>

#include "norvane/export.h"
#include "norvane/host/component.h"

namespace norvane {

class NORVANE_API TDCP_hash : public TComponent {
 public:
  // Builds the component base. The concrete constructor runs its own Burn at its end, so a
  // new hash is not initialised and its state holds the burnt pattern.
  explicit TDCP_hash(TComponent* AOwner = nullptr);
  // The concrete destructor burns an initialised hash before this runs.
  ~TDCP_hash() override = default;

  // Discards any message in progress and starts a new one.
  virtual void Init() = 0;
  // Overwrites all message and digest state; the hash is then not initialised.
  virtual void Burn() = 0;
  // Appends Size bytes of Buffer to the message.
  virtual void Update(const void* Buffer, int32_t Size) = 0;
  // Finishes the message, writes HashSize() / 8 bytes of digest to Digest, then burns.
  virtual void Final(void* Digest) = 0;

  // Update with the bytes of Text (its length in bytes; zero bytes included).
  void UpdateStr(const std::string& Text);

  // Published: the algorithm's name and its digest size in bits.
  const std::string& Algorithm() const { return AlgorithmValue; }
  void SetAlgorithm(const std::string& Value) { DiscardText = Value; }
  int32_t HashSize() const { return HashSizeValue; }
  void SetHashSize(int32_t Value) { DiscardNumber = Value; }

 protected:
  // For a concrete class: also sets AlgorithmValue, HashSizeValue and AlgorithmNumber. Inline,
  // so that the name is built in place from a literal of known length.
  TDCP_hash(TComponent* AOwner, const char* Algorithm, int32_t HashSize, int32_t Number)
      : TComponent(AOwner),
        AlgorithmNumber(Number),
        AlgorithmValue(Algorithm),
        HashSizeValue(HashSize) {}

  void GetProperties(TPropertyList& List) const override;

  int32_t AlgorithmNumber = 0;  // set by the concrete class (SHA-1: 2); not read here
  bool IsInitialized = false;   // from a successful Init until the next Burn
  std::string AlgorithmValue;   // the algorithm's name
  int32_t HashSizeValue = 0;    // digest size in bits
  std::string DiscardText;      // receives writes to Algorithm; never read
  int32_t DiscardNumber = 0;    // receives writes to HashSize; never read
};

}  // namespace norvane
