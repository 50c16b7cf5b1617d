#include "norvane/host/convert.h"

#include "norvane/host/exception.h"
#include "norvane/host/format.h"

namespace norvane {

std::string IntToStr(int64_t Value) {
  // Built from the unsigned magnitude so that the smallest value has no overflow.
  uint64_t Magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  char Digits[24];
  size_t n = 0;
  do {
    Digits[n++] = static_cast<char>('0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude != 0);
  std::string Result;
  Result.reserve(n + 1);
  if (Value < 0) Result += '-';
  while (n > 0) Result += Digits[--n];
  return Result;
}

int32_t StrToInt(std::string_view Text) {
  size_t i = 0;
  bool Negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
    Negative = Text[i] == '-';
    ++i;
  }
  const size_t FirstDigit = i;
  // The magnitude may reach 2^31 for the smallest value; stop growing well before overflow.
  uint64_t Magnitude = 0;
  for (; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c < '0' || c > '9') break;
    Magnitude = Magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (Magnitude > (uint64_t{1} << 31)) break;
  }
  const uint64_t Limit = Negative ? (uint64_t{1} << 31) : (uint64_t{1} << 31) - 1;
  if (i == FirstDigit || i != Text.size() || Magnitude > Limit) {
    throw EConvertError(Format("'%s' is not a valid integer value", {Text}));
  }
  return Negative ? static_cast<int32_t>(0 - Magnitude) : static_cast<int32_t>(Magnitude);
}

}  // namespace norvane
