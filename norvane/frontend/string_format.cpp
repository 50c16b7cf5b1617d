// The printable string format of TZavidizCipher: CipherString, DecipherString,
// DecipherText and the two codecs under them. docs/string-format.md describes the format.
#include <cstdint>
#include <string>

#include "norvane/frontend/pack.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/convert.h"
#include "norvane/host/exception.h"
#include "norvane/host/format.h"
#include "norvane/host/memory_stream.h"
#include "norvane/host/string_list.h"

namespace norvane {

namespace {

constexpr int32_t kFormatVersion = 1;
constexpr int64_t kHeaderSize = 12;
// The longest text whose byte form (header, filled blocks and an IV) still has a size that
// a signed 32-bit header field can hold.
constexpr size_t kMaxTextLength = 0x7FFFFF00;

const char kHeaderError[] = "Decoding string error: header error.";

}  // namespace

std::string TZavidizCipher::CipherString(const std::string& Text, const std::string& Key) {
  if (Text.empty()) return std::string();
  if (Text.size() > kMaxTextLength) {
    throw Exception(Format("CipherString: a text of %d bytes is too long for the string format.",
                           {static_cast<long long>(Text.size())}));
  }
  const int32_t Length = static_cast<int32_t>(Text.size());
  TMemoryStream Stream;
  uint8_t Header[kHeaderSize] = {};
  detail::Store32LE(Header, kFormatVersion);
  detail::Store32LE(Header + 4, static_cast<uint32_t>(Length));
  Header[8] = CipherMode;
  Stream.WriteBuffer(Header, sizeof Header);
  Stream.WriteBuffer(Text.data(), Length);
  if (Length % 8 != 0) {
    const uint8_t Zeros[8] = {};
    Stream.WriteBuffer(Zeros, 8 - Length % 8);
  }
  Stream.SetPosition(kHeaderSize);
  CipherStream(Stream, Key);
  // A value outside the four modes makes CipherStream leave the text as it is; a line that
  // carried the text in clear must not be handed out as enciphered.
  if (CipherMode > cmCBC) {
    throw Exception(Format("CipherString: unknown cipher mode %d; the text was not enciphered.",
                           {static_cast<int>(CipherMode)}));
  }
  Stream.SetPosition(0);
  return Bin2Str(Stream, static_cast<int32_t>(Stream.Size()));
}

std::string TZavidizCipher::Bin2Str(TStream& Stream, int32_t Size) {
  std::string Result = "EHeader: 0,1,1," + IntToStr(Size) + ".";
  int64_t Left = Stream.Size() - Stream.Position();
  if (Left <= 0) return Result;
  Result.reserve(Result.size() + static_cast<size_t>((Left + 2) / 3 * 4));
  // Whole groups of 3 bytes, read a chunk at a time; the last group is filled with zeros.
  uint8_t Chunk[3 * 1024];
  while (Left > 0) {
    const int32_t n = Left < static_cast<int64_t>(sizeof Chunk)
                          ? static_cast<int32_t>(Left)
                          : static_cast<int32_t>(sizeof Chunk);
    Stream.ReadBuffer(Chunk, n);
    int32_t i = 0;
    for (; i + 3 <= n; i += 3) WriteThePack(Result, RPackE{Chunk[i], Chunk[i + 1], Chunk[i + 2]});
    if (i < n) {
      const uint8_t Second = i + 1 < n ? Chunk[i + 1] : 0;
      WriteThePack(Result, RPackE{Chunk[i], Second, 0});
    }
    Left -= n;
  }
  return Result;
}

void TZavidizCipher::Str2Bin(const std::string& Text, TStream& Stream) {
  const size_t Dot = Text.find('.');
  if (Dot == std::string::npos) {
    throw Exception("Decoding string error: '.' not found in header.");
  }
  TStringList Items;
  Items.SetCommaText(std::string_view(Text).substr(0, Dot));
  if (Items.Count() < 5) throw Exception(kHeaderError);
  // Items 3 and 4 are only checked to be integers; item 5 is the size of the byte form.
  StrToInt(Items[2]);
  StrToInt(Items[3]);
  const int32_t Size = StrToInt(Items[4]);

  const size_t Groups = (Text.size() - Dot - 1) / 4;
  // The size may cut off the zero bytes that filled the last group, but it may neither be
  // negative nor ask for more than the data holds: a short line must not be able to demand
  // gigabytes of zeros.
  if (Size < 0 || static_cast<uint64_t>(Size) > 3 * static_cast<uint64_t>(Groups)) {
    throw Exception(kHeaderError);
  }
  const char* p = Text.data() + Dot + 1;
  for (size_t g = 0; g < Groups; ++g, p += 4) {
    // Digits are (code - 59) modulo 256; characters outside ";".."z" are not rejected.
    auto Digit = [](char c) {
      return static_cast<uint8_t>(static_cast<uint8_t>(c) - PackFirstChar);
    };
    UnWriteThePack(Stream, RPackS{Digit(p[0]), Digit(p[1]), Digit(p[2]), Digit(p[3])});
  }
  Stream.SetSize(Size);
}

bool TZavidizCipher::DecodeAndDecipher(const std::string& Text, const std::string& Key, bool Filter,
                                       TMemoryStream& Stream, TCipherResult& Result) {
  const std::string* Line = &Text;
  std::string Filtered;
  const size_t Dot = Text.find('.');
  if (Filter && Dot != std::string::npos) {
    // Keep the header with its "." and only the data alphabet after it.
    Filtered.reserve(Text.size());
    Filtered.assign(Text, 0, Dot + 1);
    for (size_t i = Dot + 1; i < Text.size(); ++i) {
      const auto c = static_cast<uint8_t>(Text[i]);
      if (c >= PackFirstChar && c <= PackFirstChar + 63) Filtered += Text[i];
    }
    if (Filtered.size() == Dot + 1) return false;
    Line = &Filtered;
  }
  Str2Bin(*Line, Stream);
  Stream.SetPosition(0);
  uint8_t Header[kHeaderSize];
  if (Stream.Read(Header, kHeaderSize) < kHeaderSize ||
      static_cast<int32_t>(detail::Load32LE(Header)) != kFormatVersion) {
    throw Exception("Incorrect version header");
  }
  CipherMode = static_cast<TCipherMode>(Header[8]);
  Stream.SetPosition(kHeaderSize);
  Result = DecipherStream(Stream, Key);
  return true;
}

std::string TZavidizCipher::DecipherString(const std::string& Text, const std::string& Key,
                                           bool Filter) {
  TMemoryStream Stream;
  TCipherResult Deciphered = crOK;
  if (!DecodeAndDecipher(Text, Key, Filter, Stream, Deciphered)) return std::string();
  const auto* Bytes = static_cast<const char*>(Stream.Memory());
  std::string Result(Bytes + kHeaderSize, Bytes + Stream.Size());
  Result += '\0';
  return Result;
}

std::string TZavidizCipher::DecipherText(const std::string& Text, const std::string& Key,
                                         bool Filter) {
  TMemoryStream Stream;
  TCipherResult Deciphered = crOK;
  if (!DecodeAndDecipher(Text, Key, Filter, Stream, Deciphered)) return std::string();
  if (Deciphered != crOK) {
    throw Exception("Decoding string error: the data could not be deciphered.");
  }
  const auto* Bytes = static_cast<const char*>(Stream.Memory());
  const int64_t DataSize = Stream.Size() - kHeaderSize;
  uint8_t Stored[4];
  for (int i = 0; i < 4; ++i) Stored[i] = static_cast<uint8_t>(Bytes[4 + i]);
  const int64_t Length = static_cast<int32_t>(detail::Load32LE(Stored));
  // The text fills its blocks up to at most 7 bytes of zeros; any other length (a wrong
  // key, a damaged line) does not describe this data.
  if (Length < 0 || Length > DataSize || DataSize - Length >= 8) {
    throw Exception("Decoding string error: the stored text length does not fit the data.");
  }
  return std::string(Bytes + kHeaderSize, static_cast<size_t>(Length));
}

}  // namespace norvane
