#include "norvane/frontend/pack.h"

namespace norvane {

void WriteThePack(std::string& Text, RPackE Pack) {
  char Chars[4];
  detail::PackChars(Pack, Chars);
  Text.append(Chars, 4);
}

void UnWriteThePack(TStream& Stream, RPackS Pack) {
  // 8-bit arithmetic: Digit1 and Digit4 are taken whole, so digits above 63 wrap.
  const uint8_t Bytes[3] = {
      static_cast<uint8_t>(Pack.Digit1 + ((Pack.Digit2 & 3) << 6)),
      static_cast<uint8_t>(((Pack.Digit2 & 60) >> 2) + ((Pack.Digit3 & 15) << 4)),
      static_cast<uint8_t>(((Pack.Digit3 & 48) >> 4) + (Pack.Digit4 << 2))};
  Stream.WriteBuffer(Bytes, 3);
}

}  // namespace norvane
