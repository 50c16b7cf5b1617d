// The printable string format of TZavidizCipher: CipherString, DecipherString,
// DecipherText and the two codecs under them. docs/string-format.md describes the format.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "norvane/core/key_checks.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/mode_engine.h"
#include "norvane/frontend/pack.h"
#include "norvane/frontend/pack_digits.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/convert.h"
#include "norvane/host/exception.h"
#include "norvane/host/format.h"
#include "norvane/host/memory_stream.h"
#include "norvane/host/secure_wipe.h"
#include "norvane/host/string_list.h"
#include "norvane/host/wipe_on_exit.h"

namespace norvane {

namespace {

constexpr int32_t kFormatVersion = FormVersion;
constexpr int64_t kHeaderSize = FormHeaderSize;
// The longest text whose byte form (header, filled blocks and an IV) still has a size that
// a signed 32-bit header field can hold.
constexpr size_t kMaxTextLength = MaxLineText;

const char kHeaderError[] = "Decoding string error: header error.";
// The line's text header before the size: the prefix and the two fields 1.
constexpr const char (&kLinePrefix)[sizeof LineStart] = LineStart;

}  // namespace

std::string TZavidizCipher::CipherString(const std::string& Text, const std::string& Key) {
  if (Text.empty()) return std::string();
  if (Text.size() > kMaxTextLength) {
    throw Exception(detail::StringTooLongMessage(Text.size()));
  }
  // A value outside the four modes would leave the text as it is, and a line that carried
  // it in clear must not be handed out as enciphered. The key is checked first, as in every
  // operation, with SetStringKey's own checks and messages, but no subkeys are computed for
  // a text that will not be enciphered.
  if (CipherMode > cmCBC) {
    detail::CheckCipherKey(*this, Key);
    throw Exception(Format("CipherString: unknown cipher mode %d; the text was not enciphered.",
                           {static_cast<int>(CipherMode)}));
  }
  SetStringKey(Key);
  // The byte form is built in one piece of memory (on the stack for short texts): the
  // header, the text, the zeros that fill its last block, and room for the IV. The engine
  // enciphers it from offset 12 exactly as CipherStream does a memory stream holding it.
  // The memory held the text: it is wiped on every path.
  const size_t Length = Text.size();
  const size_t DataSize = (Length + 7) / 8 * 8;
  const size_t Capacity = kHeaderSize + DataSize + 8;
  uint8_t Small[512];
  std::unique_ptr<uint8_t[]> Large;
  if (Capacity > sizeof Small) Large = std::make_unique<uint8_t[]>(Capacity);
  uint8_t* Form = Large ? Large.get() : Small;
  const detail::TWipeOnExit WipeForm(Form, Capacity);
  detail::Store32LE(Form, kFormatVersion);
  detail::Store32LE(Form + 4, static_cast<uint32_t>(Length));
  Form[8] = CipherMode;
  Form[9] = Form[10] = Form[11] = 0;
  std::memcpy(Form + kHeaderSize, Text.data(), Length);
  std::memset(Form + kHeaderSize + Length, 0, DataSize - Length);
  TModeEngine::TMemoryTarget Data{Form + kHeaderSize, DataSize / 8, false};
  TModeEngine::Encipher(*this, Data);
  const size_t Size = kHeaderSize + DataSize + (CipherMode == cmECB ? 0 : 8);
  return Bin2Str(Form, Size, static_cast<int32_t>(Size));
}

std::string TZavidizCipher::Bin2Str(const uint8_t* Bytes, size_t Count, int32_t Size) {
  // The header, then 4 characters for every group of 3 bytes; the last group is filled
  // with zeros. The line is sized once and written in place.
  char Number[16];
  const auto Digits = std::to_chars(Number, Number + sizeof Number, Size).ptr;
  const size_t HeaderLength = sizeof kLinePrefix - 1 + static_cast<size_t>(Digits - Number) + 1;
  std::string Line(HeaderLength + (Count + 2) / 3 * 4, '\0');
  char* Out = Line.data();
  std::memcpy(Out, kLinePrefix, sizeof kLinePrefix - 1);
  Out += sizeof kLinePrefix - 1;
  std::memcpy(Out, Number, static_cast<size_t>(Digits - Number));
  Out += Digits - Number;
  *Out++ = '.';
  size_t i = 0;
  for (; i + 3 <= Count; i += 3, Out += 4) {
    detail::PackChars(RPackE{Bytes[i], Bytes[i + 1], Bytes[i + 2]}, Out);
  }
  if (i < Count) {
    const uint8_t Second = i + 1 < Count ? Bytes[i + 1] : 0;
    detail::PackChars(RPackE{Bytes[i], Second, 0}, Out);
  }
  return Line;
}

void TZavidizCipher::Str2Bin(const std::string& Text, TMemoryStream& Stream) {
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
  // The groups are decoded straight into the stream's memory, 3 bytes each from its
  // position on, as writing them there one by one would leave them.
  const int64_t Start = Stream.Position();
  const int64_t End = Start + static_cast<int64_t>(3 * Groups);
  if (End > Stream.Size()) Stream.SetSize(End);
  // Digits are (code - 59) modulo 256; characters outside ";".."z" are not rejected.
  auto Digit = [](char c) { return static_cast<uint8_t>(static_cast<uint8_t>(c) - PackFirstChar); };
  if (Groups > 0) {
    uint8_t* Out = static_cast<uint8_t*>(Stream.Memory()) + Start;
    const char* p = Text.data() + Dot + 1;
    for (size_t g = 0; g < Groups; ++g, p += 4, Out += 3) {
      detail::UnpackBytes(RPackS{Digit(p[0]), Digit(p[1]), Digit(p[2]), Digit(p[3])}, Out);
    }
  }
  Stream.SetPosition(End);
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
  // Sized once: a string that regrew would free a copy of the plain text unwiped.
  const auto* Bytes = static_cast<const char*>(Stream.Memory());
  const auto Count = static_cast<size_t>(Stream.Size() - kHeaderSize);
  std::string Result;
  Result.reserve(Count + 1);
  Result.append(Bytes + kHeaderSize, Count);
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
