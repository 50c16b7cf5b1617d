// The formats' header checks (form_header.h).
#include "norvane/frontend/form_header.h"

#include <cstring>

#include "norvane/frontend/form_errors.h"
#include "norvane/host/byte_order.h"

namespace norvane::detail {
namespace {

// One signed 32-bit number of the header text at Text[i..], ended by End; as encrypt has
// always read them: an optional sign and 1 to 11 digits.
bool Number(const char* Text, size_t Length, size_t& i, char End, int64_t& Value) {
  const bool Negative = i < Length && Text[i] == '-';
  if (i < Length && (Text[i] == '-' || Text[i] == '+')) ++i;
  size_t Digits = 0;
  Value = 0;
  // Eleven digits give at most 99999999999, which an int64_t holds, so Value cannot overflow
  // before the range check below. A twelfth digit stays unread and fails the comparison with End.
  while (i < Length && Text[i] >= '0' && Text[i] <= '9' && Digits < 11) {
    Value = Value * 10 + (Text[i] - '0');
    ++i;
    ++Digits;
  }
  if (Negative) Value = -Value;
  if (Digits == 0 || i >= Length || Text[i] != End || Value > INT32_MAX || Value < INT32_MIN) {
    return false;
  }
  // Steps past End, so the next call starts at the following field.
  ++i;
  return true;
}

}  // namespace

bool CheckByteFormHeader(const uint8_t* Header, TCipherMode& Mode, int64_t& Length,
                         TFormatError& Code, std::string& Problem) {
  auto Refuse = [&](TFormatError C, std::string P) {
    Code = C;
    Problem = std::move(P);
    return false;
  };
  if (static_cast<int32_t>(Load32LE(Header + FormVersionAt)) != FormVersion) {
    return Refuse(feVersion, "unknown format version");
  }
  const uint8_t M = Header[FormModeAt];
  if (!IsKnownMode(M)) return Refuse(feMode, "unknown mode " + std::to_string(M));
  for (size_t i = 0; i < FormReservedSize; ++i) {
    if (Header[FormReservedAt + i] != 0) {
      return Refuse(feReserved, "reserved bytes 9 to 11 are not zero");
    }
  }
  // The cast to int32_t keeps the sign: stored bytes FF FF FF FF give -1 and are refused, not
  // taken as 4294967295.
  const int64_t L = static_cast<int32_t>(Load32LE(Header + FormLengthAt));
  if (L < 0) return Refuse(feLength, "negative length");
  // Mode and Length are set only here, after the last check, so a refusal leaves both as they
  // were.
  Mode = static_cast<TCipherMode>(M);
  Length = L;
  return true;
}

void CheckByteFormSize(uint64_t Total, int64_t Length, uint64_t FormSize) {
  if (Total < FormHeaderSize) RaiseSize(feTruncated, Total, FormSize);
  // Ending inside the data blocks is feLength; ending after them but short of FormSize, as within
  // a chained mode's IV, falls to the feTruncated check below.
  if (Total < ByteFormDataEnd(Length) && Length > 0) RaiseSize(feLength, Total, FormSize);
  if (Total < FormSize) RaiseSize(feTruncated, Total, FormSize);
  if (Total > FormSize) RaiseSize(feTrailing, Total, FormSize);
}

uint64_t LineHeaderSize(const char* Text, size_t Length) {
  constexpr size_t Prefix = sizeof LinePrefix - 1;
  if (Length < Prefix || std::memcmp(Text, LinePrefix, Prefix) != 0) RaiseLineHeader();
  size_t i = Prefix;
  int64_t Value = 0;
  for (int Field = 0; Field < 4; ++Field) {
    // Each pass overwrites Value, so the first three numbers are only checked for syntax and
    // range: "1,0,0,20." leaves 20.
    if (!Number(Text, Length, i, Field < 3 ? ',' : '.', Value)) RaiseLineHeader();
  }
  // Compared as signed, so a negative size is refused before the cast could turn it into a huge
  // one.
  if (Value < static_cast<int64_t>(FormHeaderSize)) RaiseLineSize();
  return static_cast<uint64_t>(Value);
}

}  // namespace norvane::detail
