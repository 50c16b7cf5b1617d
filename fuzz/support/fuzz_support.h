// What every fuzz target shares: the rule that only the library's own exception kinds and
// std::bad_alloc may leave it, a check that crashes loudly, and a small reader that takes
// sizes, bytes and texts from the front of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "norvane/frontend/form_decoder.h"
#include "norvane/host/exception.h"

namespace norvane::fuzz {

// Prints where a property of the target failed and aborts, which libFuzzer reports as a
// crash and saves the input.
[[noreturn]] void Fail(const char* File, int Line, const char* What);

// While one is alive, a single allocation of more than 1 MiB fails with std::bad_alloc, and
// the destructor reports such a request as a crash (see allocation_cap.cpp). Each target
// holds one for the whole of its body.
class TAllocationCap {
 public:
  TAllocationCap();
  ~TAllocationCap();
  TAllocationCap(const TAllocationCap&) = delete;
  TAllocationCap& operator=(const TAllocationCap&) = delete;
};

// Runs Body. A norvane::Exception (of any kind) or std::bad_alloc ends the input normally
// and is returned as true; anything else propagates and ends the run as a crash.
template <class F>
bool Raises(F&& Body) {
  try {
    std::forward<F>(Body)();
  } catch (const Exception&) {
    return true;
  } catch (const std::bad_alloc&) {
    return true;
  }
  return false;
}

// Takes the input apart from its front: each call consumes what it returns, and an input
// that runs out gives zeros and empty texts rather than failing.
class TInput {
 public:
  TInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  bool Flag() { return (Byte() & 1) != 0; }
  // Up to Count bytes as a text (fewer when the input ends).
  std::string Text(size_t Count) {
    const size_t n = Count < Remaining() ? Count : Remaining();
    std::string s(reinterpret_cast<const char*>(FData + FPos), n);
    FPos += n;
    return s;
  }
  // A text whose length is the next byte, limited to MaxLength.
  std::string ShortText(size_t MaxLength) { return Text(Byte() % (MaxLength + 1)); }
  // The rest of the input.
  std::string Rest() { return Text(Remaining()); }
  size_t Remaining() const { return FSize - FPos; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// Where the form of Input begins by the library's one policy (GuessInputForm): after a byte
// order mark that stands before a line. The targets' references read from there.
inline size_t MarkedStart(const std::string& Input) {
  size_t Start = 0;
  GuessInputForm(Input.data(), Input.size() < FormProbeSize ? Input.size() : FormProbeSize, Start);
  return Start;
}

}  // namespace norvane::fuzz

#define FUZZ_CHECK(Condition) \
  ((Condition) ? static_cast<void>(0) : ::norvane::fuzz::Fail(__FILE__, __LINE__, #Condition))
