// The writer's order of calls, and the file key's short life: drawn at Start, used for the
// stanzas, the header MAC and the payload key, wiped before Start returns.
#include "age_writer.h"

#include "age_crypto.h"
#include "age_error.h"
#include "age_header.h"
#include "norvane/age/norvane_age.h"

namespace norvane::age {

// Drives one encryption from configuration to the finished output, as a state machine that moves
// only forward. Recipients or a passphrase are gathered first. Start wraps a fresh file key for
// them and sends out the header and nonce, Write feeds the payload, and Finish seals it and ends
// the sink. Close is the common end for success, failure and destruction.
TAgeWriter::~TAgeWriter() {
  Close();
}

// May run more than once, as when the destructor follows Finish. The size is saved before the
// payload writer goes, and a second run finds none and keeps the saved value.
void TAgeWriter::Close() {
  if (!FPassphrase.empty()) Wipe(FPassphrase.data(), FPassphrase.size());
  FPassphrase.clear();
  if (FPayload) FPlainSize = FPayload->PlainSize();
  FPayload.reset();
  FState = TState::Done;
}

// Throws without closing, so a call made at the wrong time leaves the writer as it was.
void TAgeWriter::Expect(TState State, const char* Call) const {
  if (FState == State) return;
  if (FState == TState::Done) {
    Throw(NV_AGE_E_STATE, std::string(Call) + ": the writer has finished or failed");
  }
  Throw(NV_AGE_E_STATE,
        std::string(Call) + (FState == TState::Writing ? ": the writer has already started"
                                                       : ": the writer has not been started"));
}

void TAgeWriter::AddRecipient(std::string_view Text) {
  Expect(TState::Configuring, "add_recipient");
  if (FHasPassphrase) {
    Throw(NV_AGE_E_PASSPHRASE,
          "a passphrase file has no other recipients (age refuses to mix the two)");
  }
  TX25519Key key;
  if (const char* reason = ParseRecipient(Text, key)) {
    Throw(NV_AGE_E_RECIPIENT, std::string("not an age recipient: ") + reason);
  }
  // Duplicates are not filtered: the same key added twice gets two stanzas.
  FRecipients.push_back(key);
}

void TAgeWriter::SetPassphrase(const uint8_t* Data, size_t Size, int Log2WorkFactor) {
  Expect(TState::Configuring, "set_passphrase");
  if (Log2WorkFactor < 0 || Log2WorkFactor > NV_AGE_SCRYPT_MAX_LOG2) {
    Throw(NV_AGE_E_INVALID_ARGUMENT,
          "the scrypt work factor must be 1 to " + std::to_string(NV_AGE_SCRYPT_MAX_LOG2) +
              " (0 for the default, " + std::to_string(NV_AGE_SCRYPT_DEFAULT_LOG2) + ")");
  }
  if (FHasPassphrase) Throw(NV_AGE_E_PASSPHRASE, "a passphrase has already been set");
  if (!FRecipients.empty()) {
    Throw(NV_AGE_E_PASSPHRASE,
          "a passphrase file has no other recipients (age refuses to mix the two)");
  }
  if (Size == 0) Throw(NV_AGE_E_PASSPHRASE, "the passphrase is empty");
  // The checks all come before this point, so a refused passphrase leaves the earlier settings
  // intact. The caller's bytes are copied, and its buffer need not outlive the call.
  FPassphrase.assign(reinterpret_cast<const char*>(Data), Size);
  FHasPassphrase = true;
  FLog2WorkFactor = Log2WorkFactor == 0 ? NV_AGE_SCRYPT_DEFAULT_LOG2 : Log2WorkFactor;
}

void TAgeWriter::SetArmor(bool Armor) {
  Expect(TState::Configuring, "set_armor");
  FArmor = Armor;
}

void TAgeWriter::Start(TCallbackSink Out) {
  Expect(TState::Configuring, "start");
  // This check lies outside the try block, so the writer stays configurable and start can be
  // called again once a recipient has been added.
  if (FRecipients.empty() && !FHasPassphrase) {
    Throw(NV_AGE_E_STATE, "start: no recipient and no passphrase");
  }
  uint8_t fileKey[kFileKeySize];
  try {
    SystemRandom(fileKey, sizeof fileKey);
    std::vector<TStanza> stanzas;
    if (FHasPassphrase) {
      stanzas.push_back(ScryptStanza(reinterpret_cast<const uint8_t*>(FPassphrase.data()),
                                     FPassphrase.size(), FLog2WorkFactor, fileKey));
      // The passphrase has served its purpose once the stanza exists, so it isn't kept while the
      // payload is written. FHasPassphrase stays set.
      Wipe(FPassphrase.data(), FPassphrase.size());
      FPassphrase.clear();
    } else {
      for (const TX25519Key& recipient : FRecipients) {
        stanzas.push_back(X25519Stanza(recipient, fileKey));
      }
    }
    std::string header = HeaderText(stanzas, fileKey);
    uint8_t nonce[16];
    SystemRandom(nonce, sizeof nonce);
    FSink = std::make_unique<TSink>(Out, FArmor);
    // The payload writer keeps a reference to the sink, so the sink is made first. It is also
    // declared first in the class, so that it is destroyed last.
    FPayload = std::make_unique<TPayloadWriter>(fileKey, nonce, *FSink);
    // The key is wiped before the first output call, so it is already gone when the caller's
    // callback runs.
    Wipe(fileKey, sizeof fileKey);
    // The order is the file's layout: armor start, header, 16-byte nonce, and then the chunks from
    // Write. Nothing is sent until all key work has succeeded.
    FSink->Begin();
    FSink->Put(reinterpret_cast<const uint8_t*>(header.data()), header.size());
    FSink->Put(nonce, sizeof nonce);
  } catch (...) {
    Wipe(fileKey, sizeof fileKey);
    Close();
    throw;
  }
  // Reached only when the header and nonce have been handed over, so Write can rely on FPayload
  // being there.
  FState = TState::Writing;
}

void TAgeWriter::Write(const uint8_t* Data, size_t Size) {
  Expect(TState::Writing, "write");
  try {
    FPayload->Write(Data, Size);
  } catch (...) {
    // A chunk may have been partly written, so the stream can't be resumed and later calls are
    // refused.
    Close();
    throw;
  }
}

void TAgeWriter::Finish() {
  Expect(TState::Writing, "finish");
  try {
    // The last chunk has to go into the sink before it is ended, because in armor its bytes may
    // still be waiting for a full line.
    FPayload->Finish();
    FSink->End();
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

}  // namespace norvane::age
