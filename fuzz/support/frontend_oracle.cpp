/*
 * Works out independently what deciphering a printable line should give, so that a target can
 * compare it with what the library does. Expected parses and decodes the line by itself and uses
 * the library only for the buffer decipherment, while Decipher runs the real call. Both report a
 * TOutcome, in which the mode matters too: it stays at kModeSentinel until a valid header has been
 * read.
 */
#include "fuzz/support/frontend_oracle.h"

#include <cstddef>
#include <new>
#include <vector>

#include "norvane/host/exception.h"

namespace norvane::fuzz {

namespace {

constexpr char kCanonicalPrefix[] = "EHeader: 0,1,1,";
// Leaves out the terminating zero, giving 15.
constexpr size_t kCanonicalPrefixLength = sizeof kCanonicalPrefix - 1;

TOutcome Raised(const std::string& Message, uint8_t Mode) {
  TOutcome o;
  o.Raised = true;
  o.Message = Message;
  o.Mode = Mode;
  return o;
}

}  // namespace

TOutcome Decipher(const std::string& Line, const std::string& Key, bool Filter, bool Text) {
  TZavidizCipher Z;
  // A mode that still holds the sentinel afterwards shows that the call never set it.
  Z.CipherMode = static_cast<TCipherMode>(kModeSentinel);
  TOutcome o;
  try {
    o.Result = Text ? Z.DecipherText(Line, Key, Filter) : Z.DecipherString(Line, Key, Filter);
  } catch (const Exception& e) {
    o.Raised = true;
    o.Message = e.Message();
  }
  o.Mode = Z.CipherMode;
  return o;
}

// Keeps everything up to the first dot and, after it, only the 64 data characters. DataLeft turns
// false only when a dot is present and nothing usable follows it.
std::string FilterLine(const std::string& Line, bool& DataLeft) {
  DataLeft = true;
  const size_t Dot = Line.find('.');
  if (Dot == std::string::npos) return Line;
  std::string Out = Line.substr(0, Dot + 1);
  for (size_t i = Dot + 1; i < Line.size(); ++i) {
    if (Line[i] >= ';' && Line[i] <= 'z') Out += Line[i];
  }
  DataLeft = Out.size() > Dot + 1;
  return Out;
}

// Returns nullopt for lines it does not model: another prefix, or a size that is not one to nine
// digits followed by a dot.
std::optional<TOutcome> Expected(const std::string& Line, const std::string& Key, bool Text) {
  if (Line.compare(0, kCanonicalPrefixLength, kCanonicalPrefix) != 0) return std::nullopt;
  size_t i = kCanonicalPrefixLength;
  int64_t N = 0;
  while (i < Line.size() && i - kCanonicalPrefixLength < 9 && Line[i] >= '0' && Line[i] <= '9') {
    N = N * 10 + (Line[i] - '0');
    ++i;
  }
  if (i == kCanonicalPrefixLength || i >= Line.size() || Line[i] != '.') return std::nullopt;

  // Decode: 4 characters give 3 bytes, digits taken modulo 256 as the format does.
  const size_t Groups = (Line.size() - i - 1) / 4;
  if (N > static_cast<int64_t>(3 * Groups)) {
    return Raised("Decoding string error: header error.", kModeSentinel);
  }
  std::vector<uint8_t> Bytes;
  for (size_t g = 0; g < Groups; ++g) {
    uint8_t d[4];
    for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(Line[i + 1 + 4 * g + k] - ';');
    // The digits 1, 2, 3, 4 ("<=>?") give the bytes 129, 48 and 16.
    Bytes.push_back(static_cast<uint8_t>(d[0] + ((d[1] & 3) << 6)));
    Bytes.push_back(static_cast<uint8_t>(((d[1] & 60) >> 2) + ((d[2] & 15) << 4)));
    Bytes.push_back(static_cast<uint8_t>(((d[2] & 48) >> 4) + (d[3] << 2)));
  }
  // Only ever shrinks, since larger sizes were refused above; it drops the zeros that fill the
  // last group.
  Bytes.resize(static_cast<size_t>(N));
  // The size test has to come first, as it keeps the indexes in range.
  if (N < 12 || Bytes[0] != 1 || Bytes[1] != 0 || Bytes[2] != 0 || Bytes[3] != 0) {
    return Raised("Incorrect version header", kModeSentinel);
  }
  const uint8_t Mode = Bytes[8];

  // Decipher the data with the buffer operation: same key, same mode.
  std::vector<uint8_t> Data(Bytes.begin() + 12, Bytes.end());
  TZavidizCipher Z;
  Z.CipherMode = static_cast<TCipherMode>(Mode);
  TCipherResult r;
  try {
    r = Z.DecipherBuffer(Data.data(), static_cast<int32_t>(Data.size()), Key);
  } catch (const Exception& e) {
    return Raised(e.Message(), Mode);
  }
  const bool Chained = Mode == cmOFB || Mode == cmCFB || Mode == cmCBC;
  if (r == crOK && Chained) Data.resize(Data.size() - 8);  // the IV, cut off by the stream

  TOutcome o;
  o.Mode = Mode;
  if (!Text) {
    o.Result.assign(Data.begin(), Data.end());
    // The fill stays in: "hello" comes back as 9 characters.
    o.Result += '\0';
    return o;
  }
  if (r != crOK) return Raised("Decoding string error: the data could not be deciphered.", Mode);
  const auto Length = static_cast<int32_t>(static_cast<uint32_t>(Bytes[4]) | Bytes[5] << 8 |
                                           Bytes[6] << 16 | static_cast<uint32_t>(Bytes[7]) << 24);
  const auto Size = static_cast<int64_t>(Data.size());
  // The fill is at most 7 bytes: 5 of 8 passes, 8 of 16 does not. A stored length with its top bit
  // set turns negative and is refused here.
  if (Length < 0 || Length > Size || Size - Length >= 8) {
    return Raised("Decoding string error: the stored text length does not fit the data.", Mode);
  }
  o.Result.assign(Data.begin(), Data.begin() + Length);
  return o;
}

}  // namespace norvane::fuzz
