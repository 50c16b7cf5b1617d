// Where the writer's output goes: the caller's write callback, or age's PEM armor over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "norvane/age/norvane_age.h"

namespace norvane::age {

// The caller's callback; a failure of it throws TAgeError (NV_AGE_E_WRITE).
struct TCallbackSink {
  nv_age_write_fn Write = nullptr;
  void* Context = nullptr;
  void Put(const uint8_t* Data, size_t Size) const;
};

// Age's armor (strict PEM of RFC 7468, label "AGE ENCRYPTED FILE"): base64 with padding in
// lines of 64 characters, the last one shorter, between the BEGIN and END lines. Lines are
// gathered in a fixed buffer and handed on in pieces of about 64 KiB.
class TArmorSink {
 public:
  explicit TArmorSink(TCallbackSink Out);
  // Writes the BEGIN line.
  void Begin();
  void Put(const uint8_t* Data, size_t Size);
  // The last line and the END line.
  void End();

 private:
  static constexpr size_t kGroup = 48;  // bytes per line of 64 characters
  static constexpr size_t kLines = 1024;
  void AddLine(const uint8_t* Data, size_t Size);
  void Flush();

  TCallbackSink FOut;
  uint8_t FPending[kGroup];
  size_t FPendingSize = 0;
  std::unique_ptr<char[]> FText;  // kLines lines of 65 characters
  size_t FTextSize = 0;
};

// The writer's output: binary, or armored.
class TSink {
 public:
  TSink(TCallbackSink Out, bool Armor);
  void Begin();
  void Put(const uint8_t* Data, size_t Size) {
    if (FArmor) {
      FArmor->Put(Data, Size);
    } else {
      FOut.Put(Data, Size);
    }
  }
  void End();

 private:
  TCallbackSink FOut;
  std::unique_ptr<TArmorSink> FArmor;
};

}  // namespace norvane::age
