// The C interface's failure state and the guard that turns C++ exceptions into status codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "norvane/capi/norvane_c.h"
#include "norvane/host/secure_wipe.h"

namespace norvane::capi {

// Records a failure for this thread and returns Code.
int Fail(int Code, std::string_view Message) noexcept;

// Runs Body (which returns a status) and turns whatever it throws into the status of its kind,
// with the exception's message recorded. Nothing leaves it but the forced unwind of a thread
// that is ending (pthread_exit, pthread_cancel), which must go on to the thread's start.
template <class TBody>
int Guard(TBody&& Body);

// A copy of caller bytes (a key, a text) that is overwritten before it is freed.
class TSecretText {
 public:
  TSecretText() = default;
  TSecretText(const void* Data, size_t Size)
      : Text(Size == 0 ? std::string() : std::string(static_cast<const char*>(Data), Size)) {}
  ~TSecretText() { Wipe(); }
  TSecretText(const TSecretText&) = delete;
  TSecretText& operator=(const TSecretText&) = delete;
  // Takes over Value (a result of the library), which is then wiped with this object.
  TSecretText& operator=(std::string&& Value) {
    Wipe();
    Text = std::move(Value);
    return *this;
  }
  const std::string& Get() const { return Text; }

 private:
  void Wipe() {
    if (!Text.empty()) detail::SecureWipe(Text.data(), Text.size(), 0);
  }
  std::string Text;
};

// A copy of a key of the own cipher. The cipher refuses every key of more than 48 bytes with
// one message, whatever its length, and checks the length only where its other checks allow
// (the sizes of a buffer come first). So no more than 49 bytes are copied: a longer key is
// refused at the same point with the same message, and a length such as SIZE_MAX or 2^40 costs
// no allocation.
class TSecretKey : public TSecretText {
 public:
  static constexpr size_t CopyLimit = 49;
  TSecretKey(const void* Data, size_t Size)
      : TSecretText(Data, Size < CopyLimit ? Size : CopyLimit) {}
};

// Copies Size bytes to the caller's output under the size pattern of the interface.
int CopyOut(const void* Data, size_t Size, void* Out, size_t OutSize, size_t* OutLen);

}  // namespace norvane::capi

#include "norvane/capi/capi_status_impl.h"
