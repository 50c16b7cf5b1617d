/*
 * Each function converts one group in a local array through the detail helpers, then passes the
 * array on whole.
 */
#include "norvane/frontend/pack.h"

#include "norvane/frontend/pack_digits.h"

namespace norvane {

void WriteThePack(std::string& Text, RPackE Pack) {
  char Chars[4];
  detail::PackChars(Pack, Chars);
  Text.append(Chars, 4);
}

void UnWriteThePack(TStream& Stream, RPackS Pack) {
  uint8_t Bytes[3];
  detail::UnpackBytes(Pack, Bytes);
  Stream.WriteBuffer(Bytes, 3);
}

}  // namespace norvane
