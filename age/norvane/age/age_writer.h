// The age writer behind nv_age_writer: its recipients or passphrase, then the header, the
// payload and the end, in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "age_payload.h"
#include "age_sink.h"
#include "bech32.h"

namespace norvane::age {

class TAgeWriter {
 public:
  TAgeWriter() = default;
  ~TAgeWriter();
  TAgeWriter(const TAgeWriter&) = delete;
  TAgeWriter& operator=(const TAgeWriter&) = delete;

  void AddRecipient(std::string_view Text);
  void SetPassphrase(const uint8_t* Data, size_t Size, int Log2WorkFactor);
  void SetArmor(bool Armor);
  // Start, Write and Finish leave the writer done when they fail: its output is incomplete.
  void Start(TCallbackSink Out);
  void Write(const uint8_t* Data, size_t Size);
  void Finish();
  uint64_t PlainSize() const { return FPayload ? FPayload->PlainSize() : FPlainSize; }

 private:
  enum class TState { Configuring, Writing, Done };
  void Expect(TState State, const char* Call) const;
  void Close();  // wipes the passphrase and drops the keys

  TState FState = TState::Configuring;
  std::vector<TX25519Key> FRecipients;
  std::string FPassphrase;
  bool FHasPassphrase = false;
  int FLog2WorkFactor = 0;
  bool FArmor = false;
  std::unique_ptr<TSink> FSink;
  std::unique_ptr<TPayloadWriter> FPayload;
  uint64_t FPlainSize = 0;  // kept when the payload writer goes
};

}  // namespace norvane::age
