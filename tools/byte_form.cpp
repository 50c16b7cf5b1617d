/*
 * Reads and writes the 12-byte little-endian header of enciphered data and computes the sizes that
 * follow from it. PeekArmor unpacks just enough of a printable line to hand the same twelve bytes
 * to LoadHeader, so both forms yield one header type. LoadHeader checks nothing: version, length
 * and mode come out as stored, and the caller has to validate them.
 */
#include "byte_form.h"

#include "norvane/frontend/pack.h"
#include "norvane/host/memory_stream.h"

namespace norvane::tool {
namespace {

uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Store32(uint8_t* p, uint32_t Value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(Value >> (8 * i));
}

bool IsDataCharacter(char C) {
  return C >= ';' && C <= 'z';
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
  header.Length = static_cast<int32_t>(Load32(Bytes + 4));
  header.Mode = Bytes[8];
  return header;
}

// The length 4 is passed to the string because its zero bytes would otherwise end it after the
// first byte.
bool LooksLikeByteForm(const std::string& FirstBytes) {
  return FirstBytes.size() >= 4 && FirstBytes.compare(0, 4, std::string("\1\0\0\0", 4)) == 0;
}

bool IsChained(uint8_t Mode) {
  return Mode == cmCBC || Mode == cmCFB || Mode == cmOFB;
}

int64_t PaddedSize(int64_t Length) {
  return (Length + 7) / 8 * 8;
}

// Length 10 is padded to 16, giving 12 + 16 = 28 bytes in ECB and 36 in a chained mode. Length 0
// is the header alone in every mode.
int64_t ByteFormSize(int64_t Length, uint8_t Mode) {
  if (Length == 0) return kHeaderSize;
  return kHeaderSize + PaddedSize(Length) + (IsChained(Mode) ? 8 : 0);
}

TCipherMode ModeFromName(const std::string& Name) {
  if (Name == "ecb") return cmECB;
  if (Name == "cfb") return cmCFB;
  if (Name == "ofb") return cmOFB;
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

std::optional<ArmorInfo> PeekArmor(const std::string& Line) {
  size_t dot = Line.find('.');
  if (dot == std::string::npos) return std::nullopt;
  ArmorInfo info;
  TMemoryStream header;
  uint8_t digits[4];
  int held = 0;
  for (size_t i = dot + 1; i < Line.size(); ++i) {
    if (!IsDataCharacter(Line[i])) continue;
    ++info.DataCharacters;
    // Sixteen characters in groups of four give the 12 header bytes; the rest are only counted, so
    // that the caller can compare the total with what the header implies.
    if (info.DataCharacters > 16) continue;
    digits[held++] = static_cast<uint8_t>(Line[i] - PackFirstChar);
    if (held == 4) {
      UnWriteThePack(header, RPackS{digits[0], digits[1], digits[2], digits[3]});
      held = 0;
    }
  }
  if (header.Size() < kHeaderSize) return std::nullopt;
  info.Header = LoadHeader(static_cast<const uint8_t*>(header.Memory()));
  return info;
}

}  // namespace norvane::tool
