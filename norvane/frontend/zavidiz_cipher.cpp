#include "norvane/frontend/zavidiz_cipher.h"

#include <exception>

#include "norvane/frontend/mode_engine.h"
#include "norvane/host/exception.h"

namespace norvane {

namespace {

// The size checks that come before the key: nothing is touched when they fail.
TCipherResult CheckSize(int64_t Length) {
  if (Length < 8) return crMinSizeError;
  if (Length % 8 != 0) return crModSizeError;
  return crOK;
}

}  // namespace

TZavidizCipher::TZavidizCipher() = default;

bool TZavidizCipher::CheckInitVect() {
  if ((InitVect.Words[0] | InitVect.Words[1] | InitVect.Words[2] | InitVect.Words[3]) != 0) {
    return true;
  }
  throw Exception("You must set and Initialization Vector in this mode of operation.");
}

// The buffer operations and DecipherStream turn every std::exception raised after the key
// was set into crFailure (the IV check's, a stream's, std::bad_alloc); CipherStream catches
// nothing.

TCipherResult TZavidizCipher::CipherBuffer(void* Buffer, int32_t Count, const std::string& Key) {
  if (const TCipherResult r = CheckSize(Count); r != crOK) return r;
  SetStringKey(Key);
  TModeEngine::TMemoryTarget Data{static_cast<uint8_t*>(Buffer), static_cast<size_t>(Count / 8),
                                  true};
  try {
    TModeEngine::Encipher(*this, Data);
  } catch (const std::exception&) {
    return crFailure;
  }
  return crOK;
}

TCipherResult TZavidizCipher::DecipherBuffer(void* Buffer, int32_t Count, const std::string& Key) {
  if (const TCipherResult r = CheckSize(Count); r != crOK) return r;
  SetStringKey(Key);
  TModeEngine::TMemoryTarget Data{static_cast<uint8_t*>(Buffer), static_cast<size_t>(Count / 8),
                                  true};
  try {
    TModeEngine::Decipher(*this, Data);
  } catch (const std::exception&) {
    return crFailure;
  }
  return crOK;
}

TCipherResult TZavidizCipher::CipherStream(TStream& Stream, const std::string& Key) {
  const int64_t Length = Stream.Size() - Stream.Position();
  if (const TCipherResult r = CheckSize(Length); r != crOK) return r;
  SetStringKey(Key);
  // Enciphering appends the IV and never needs the start.
  TModeEngine::TStreamTarget Data{Stream, 0, Length / 8};
  TModeEngine::Encipher(*this, Data);
  return crOK;
}

TCipherResult TZavidizCipher::DecipherStream(TStream& Stream, const std::string& Key) {
  const int64_t Start = Stream.Position();
  const int64_t Length = Stream.Size() - Start;
  if (const TCipherResult r = CheckSize(Length); r != crOK) return r;
  SetStringKey(Key);
  TModeEngine::TStreamTarget Data{Stream, Start, Length / 8};
  try {
    TModeEngine::Decipher(*this, Data);
  } catch (const std::exception&) {
    return crFailure;
  }
  return crOK;
}

}  // namespace norvane
