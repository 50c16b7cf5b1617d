/*
 * Defines the layout of the byte form: how its 12-byte header is stored, loaded and judged, and
 * how large the whole becomes for a given length and mode. LoadHeader takes the fields as they
 * are, so HeaderProblem has to pass them before they are relied on.
 */
#include "io/byte_form.h"

namespace norvane::tool {
namespace {

uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Store32(uint8_t* p, uint32_t Value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(Value >> (8 * i));
}

}  // namespace

void StoreHeader(uint8_t* Bytes, int32_t Length, TCipherMode Mode) {
  Store32(Bytes, 1);
  Store32(Bytes + 4, static_cast<uint32_t>(Length));
  Bytes[8] = Mode;
  Bytes[9] = Bytes[10] = Bytes[11] = 0;
}

ByteFormHeader LoadHeader(const uint8_t* Bytes) {
  ByteFormHeader header;
  header.Version = static_cast<int32_t>(Load32(Bytes));
  // A stored value with the top bit set becomes negative here and is reported by HeaderProblem.
  header.Length = static_cast<int32_t>(Load32(Bytes + 4));
  header.Mode = Bytes[8];
  header.ReservedZero = Bytes[9] == 0 && Bytes[10] == 0 && Bytes[11] == 0;
  return header;
}

bool LooksLikeByteForm(const std::string& FirstBytes) {
  // The explicit length 4 matters: without it the string would end at the first zero byte.
  return FirstBytes.size() >= 4 && FirstBytes.compare(0, 4, std::string("\1\0\0\0", 4)) == 0;
}

bool IsChained(uint8_t Mode) {
  return Mode == cmCBC || Mode == cmCFB || Mode == cmOFB;
}

int64_t PaddedSize(int64_t Length) {
  return (Length + 7) / 8 * 8;
}

int64_t ByteFormSize(int64_t Length, uint8_t Mode) {
  if (Length == 0) return kHeaderSize;
  // For 13 bytes of text the data fills 16, so the total is 36 in a chained mode and 28 in ECB.
  return kHeaderSize + PaddedSize(Length) + (IsChained(Mode) ? 8 : 0);
}

TCipherMode ModeFromName(const std::string& Name) {
  if (Name == "ecb") return cmECB;
  if (Name == "cfb") return cmCFB;
  if (Name == "ofb") return cmOFB;
  // Every name but the three above gives CBC; an unknown one raises no error.
  return cmCBC;
}

const char* ModeName(uint8_t Mode) {
  switch (Mode) {
    case cmECB:
      return "ecb";
    case cmCBC:
      return "cbc";
    case cmCFB:
      return "cfb";
    case cmOFB:
      return "ofb";
    default:
      return "unknown";
  }
}

std::string HeaderProblem(const ByteFormHeader& Header) {
  if (Header.Version != 1) return "unknown format version";
  if (!IsChained(Header.Mode) && Header.Mode != cmECB) {
    return "unknown mode " + std::to_string(Header.Mode);
  }
  if (!Header.ReservedZero) return "reserved bytes 9 to 11 are not zero";
  if (Header.Length < 0) return "negative length";
  return "";
}

}  // namespace norvane::tool
