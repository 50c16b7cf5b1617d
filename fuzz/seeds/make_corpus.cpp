// Writes the seed corpora of the fuzz targets into <dir>/<target>/: valid lines, buffers,
// streams and records made by the library itself, and a few damaged ones. Run by
// fuzz/seeds/make_corpus.sh; its output is committed under fuzz/corpus/.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_sha1.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/pack.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/component.h"
#include "norvane/host/memory_stream.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

// The key of every seed; the targets read it after a length byte.
const std::string kKey = "fuzzingkey";
// The chained modes (OFB, CFB and CBC) refuse an all-zero vector, so these bytes must not all be
// zero.
const uint8_t kIv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Indexed by the same number that is cast to TCipherMode, so the order has to follow the enum's
// values.
const char* const kModeNames[] = {"ofb", "ecb", "cfb", "cbc"};
// The sizes 1, 5, 8, 9, 16, 9 and 40 fall below, on and past the edge of an 8-byte block. The
// explicit 9 keeps what follows the zero byte; a plain literal would end after "zero". Other
// functions pick texts by index, so an insertion in the middle changes which seeds they make.
const std::vector<std::string> kTexts = {"a",
                                         "hello",
                                         "8 chars!",
                                         "nine char",
                                         "sixteen bytes ok",
                                         std::string("zero\0byte", 9),
                                         "a somewhat longer text of forty bytes..."};

// Has to be set before the first Put, which builds its paths from it.
fs::path gRoot;

// Opening the stream truncates, so a second call with the same target and name replaces the first
// seed. Binary mode keeps line breaks and zero bytes exactly as given.
void Put(const std::string& Target, const std::string& Name, const std::string& Bytes) {
  const fs::path Dir = gRoot / Target;
  fs::create_directories(Dir);
  std::ofstream(Dir / Name, std::ios::binary) << Bytes;
}

// Keeps the low 8 bits, so values above 127 such as 200 or 0x80 | 65 come out as the single byte
// meant.
std::string Byte(int b) {
  return std::string(1, static_cast<char>(b));
}

// The default key gives the byte 10 and then its ten characters. The length has to fit one byte,
// and the targets shown here read at most 63 characters.
std::string KeyField(const std::string& Key = kKey) {
  return Byte(static_cast<int>(Key.size())) + Key;
}

std::string Line(uint8_t Mode, const std::string& Text, const std::string& Key = kKey) {
  TZavidizCipher Z;
  Z.CipherMode = static_cast<TCipherMode>(Mode);
  Z.InitVect = LoadDataBlock(kIv);
  return Z.CipherString(Text, Key);
}

// A line for any byte form, encoded as CipherString would encode it.
std::string LineOf(const std::string& ByteForm, const std::string& SizeItem) {
  // SizeItem is passed apart from the bytes so that a seed can state a size that does not match
  // its data.
  std::string Out = "EHeader: 0,1,1," + SizeItem + ".";
  for (size_t i = 0; i < ByteForm.size(); i += 3) {
    // Reads past the end give 0, which fills the last group of three: 20 bytes make 7 groups, the
    // last holding bytes 18 and 19 and one zero. The size item tells a reader where the real bytes
    // stop.
    auto At = [&](size_t k) -> uint8_t {
      return k < ByteForm.size() ? static_cast<uint8_t>(ByteForm[k]) : uint8_t{0};
    };
    WriteThePack(Out, RPackE{At(i), At(i + 1), At(i + 2)});
  }
  return Out;
}

// Each line built here is stored for both decipher_string targets and twice for decipher_text; the
// string_round_trip seeds carry plain text instead, since that target enciphers it itself.
void StringSeeds() {
  std::vector<std::pair<std::string, std::string>> Lines;
  for (uint8_t m = 0; m < 4; ++m) {
    for (size_t t = 0; t < kTexts.size(); ++t) {
      Lines.emplace_back(std::string(kModeNames[m]) + "-" + std::to_string(kTexts[t].size()),
                         Line(m, kTexts[t]));
    }
  }
  const std::string Good = Line(cmCBC, "hello");
  // The data characters run from ';' to 'z', which leaves out '.', so the first dot ends the
  // header. For "hello" in CBC the size item is 28: 12 header bytes, one block of 8 and 8 bytes of
  // IV.
  const std::string Header = Good.substr(0, Good.find('.') + 1);
  const std::string Data = Good.substr(Header.size());
  Lines.emplace_back("no-dot", "EHeader: 0,1,1,28");
  Lines.emplace_back("short-header", "EHeader: 0,1." + Data);
  Lines.emplace_back("non-integer", "EHeader: 0,1,x,28." + Data);
  Lines.emplace_back("negative-size", "EHeader: 0,1,1,-5." + Data);
  // 2147483647 is the largest 32-bit signed value, while the data decode to only 30 bytes.
  Lines.emplace_back("huge-size", "EHeader: 0,1,1,2147483647." + Data);
  Lines.emplace_back("other-words", "Anything else,2,3,4,28,6." + Data);
  // The cut after 9 characters falls inside the third group of four, so a reader that keeps the
  // noise would decode every later group shifted.
  Lines.emplace_back("noise", Header + Data.substr(0, 9) + " \r\n" + Data.substr(9));
  Lines.emplace_back("blanks-only", Header + "   \r\n");
  Lines.emplace_back("trailing", Good + "xyz");
  // 20 bytes are enough for a header and one block, so only the version byte 2 is at fault.
  std::string Wrong(20, '\0');
  Wrong[0] = 2;
  Lines.emplace_back("wrong-version", LineOf(Wrong, "20"));
  // The explicit length is needed because the literal holds zero bytes. Seven bytes end inside the
  // 12-byte header.
  Lines.emplace_back("too-short", LineOf(std::string("\1\0\0\0\5\0\0", 7), "7"));
  // After the 12-byte header come 13 bytes, which is not a multiple of the 8-byte block.
  std::string Odd(12 + 13, 'q');
  Odd.replace(0, 12, std::string("\1\0\0\0\5\0\0\0\1\0\0\0", 12));
  Lines.emplace_back("not-whole-blocks", LineOf(Odd, "25"));
  std::string Mode9 = std::string("\1\0\0\0\5\0\0\0\x09\0\0\0", 12) + "clear!!!";
  Lines.emplace_back("mode-9", LineOf(Mode9, "20"));
  // The header states a text of 0x40 = 64 bytes over a single block of 8. The block itself can be
  // deciphered in ECB, so it is the length check that refuses the line.
  std::string Long = std::string("\1\0\0\0\x40\0\0\0\1\0\0\0", 12) + "eight b!";
  Lines.emplace_back("length-too-long", LineOf(Long, "20"));

  for (const auto& [Name, L] : Lines) {
    Put("decipher_string", Name, KeyField() + L);
    Put("decipher_string_filtered", Name, KeyField() + L);
    Put("decipher_text", Name + "-plain", Byte(0) + KeyField() + L);
    Put("decipher_text", Name + "-filtered", Byte(1) + KeyField() + L);
  }
  Put("decipher_string", "wrong-key", KeyField("another key") + Good);
  // Three characters are below the minimum of six, so the key is refused.
  Put("decipher_string", "short-key", KeyField("abc") + Good);

  for (uint8_t m = 0; m < 4; ++m) {
    for (size_t t = 0; t < kTexts.size(); t += 2) {
      // The fields follow the order in which the target reads them: mode, 8 bytes of IV, key, the
      // byte that places the noise, text.
      Put("string_round_trip", std::string(kModeNames[m]) + "-" + std::to_string(t),
          Byte(m) + std::string(reinterpret_cast<const char*>(kIv), 8) + KeyField() + Byte(7) +
              kTexts[t]);
    }
  }
  // CBC needs an IV, so the target expects the refusal for an unset vector.
  Put("string_round_trip", "no-iv",
      Byte(cmCBC) + std::string(8, '\0') + KeyField() + Byte(0) + "text");
  // The key is long enough and mode 4 is not chained, so the call gets past the key and IV checks
  // and is refused for its mode.
  Put("string_round_trip", "mode-4", Byte(4) + std::string(8, 'i') + KeyField() + Byte(0) + "t");
}

// The codec's readers: byte forms and lines of every mode, the empty text, and damaged ones.
void CodecSeeds() {
  const TDataBlock Iv = LoadDataBlock(kIv);
  auto Form = [&](uint8_t Mode, const std::string& Text) {
    TByteFormWriter W(kKey, static_cast<TCipherMode>(Mode), Iv, Text.size());
    // Update and Finish write into one buffer, Finish right behind the n bytes of Update, so the
    // buffer needs room for both bounds.
    std::vector<char> Out(TByteFormWriter::UpdateBound(Text.size()) + TByteFormWriter::FinishBound);
    size_t n = W.Update(Text.data(), Text.size(), Out.data());
    n += W.Finish(Out.data() + n);
    return std::string(Out.data(), n);
  };
  for (uint8_t m = 0; m < 4; ++m) {
    for (size_t t : {size_t{0}, size_t{3}, size_t{6}}) {
      // Index 0 stands for the empty text here, not for kTexts[0].
      const std::string Text = t == 0 ? std::string() : kTexts[t];
      const std::string Name = std::string(kModeNames[m]) + "-" + std::to_string(Text.size());
      const std::string Bytes = Form(m, Text);
      // The first byte picks the byte form reader. The second gives the piece size as 1 + b % 64,
      // so 7 means pieces of 8 bytes and the 12-byte header is split between two of them.
      Put("form_codec", Name + "-bytes", Byte(0) + Byte(7) + KeyField() + Bytes);
      Put("form_codec", Name + "-line",
          Byte(1) + Byte(5) + KeyField() + LineOf(Bytes, std::to_string(Bytes.size())) + "\n");
    }
  }
  std::string Reserved = Form(cmCBC, "hello");
  // Byte 10 lies behind the mode byte at offset 8, among header bytes that ByteForm leaves zero.
  Reserved[10] = 1;
  Put("form_codec", "reserved", Byte(0) + Byte(3) + KeyField() + Reserved);
  Put("form_codec", "trailing", Byte(0) + Byte(3) + KeyField() + Form(cmOFB, "hello") + "x");
  Put("form_codec", "empty-line", Byte(1) + Byte(0) + KeyField() + " \r\n");
  // The size item promises 28 bytes, but no data follow.
  Put("form_codec", "only-header", Byte(1) + Byte(0) + KeyField() + "EHeader: 0,1,1,28.\n");
}

void BufferSeeds() {
  for (uint8_t m = 0; m < 4; ++m) {
    for (size_t Blocks : {1, 2, 5}) {
      std::string Data(8 * Blocks, '\0');
      for (size_t i = 0; i < Data.size(); ++i) Data[i] = static_cast<char>('A' + i % 26);
      TZavidizCipher Z;
      Z.CipherMode = static_cast<TCipherMode>(m);
      Z.InitVect = LoadDataBlock(kIv);
      // The cipher works on the bytes in place, so the length stays 8 * Blocks.
      Z.CipherBuffer(Data.data(), static_cast<int32_t>(Data.size()), kKey);
      const std::string Name = std::string(kModeNames[m]) + "-" + std::to_string(Blocks);
      Put("decipher_buffer", Name, Byte(m) + KeyField() + Byte(0) + Data);
      // The byte 3 matches the length of "pre", which puts the data at an offset in the stream; a
      // changed prefix needs a changed count.
      Put("decipher_stream", Name, Byte(m) + KeyField() + Byte(3) + "pre" + Data);
    }
  }
  Put("decipher_buffer", "min-size", Byte(cmECB) + KeyField() + Byte(1) + "short");
  Put("decipher_buffer", "mod-size", Byte(cmECB) + KeyField() + Byte(0) + "twelve bytes");
  Put("decipher_buffer", "bad-key", Byte(cmCBC) + KeyField("abc") + Byte(0) + "sixteen bytes!!!");
  Put("decipher_buffer", "mode-200", Byte(200) + KeyField() + Byte(0) + "sixteen bytes!!!");
  Put("decipher_stream", "mod-size", Byte(cmCFB) + KeyField() + Byte(2) + "ab" + "twelve bytes");
  // Chained data end with their IV, so the last 8 zero bytes stand for an unset vector.
  Put("decipher_stream", "zero-iv", Byte(cmOFB) + KeyField() + Byte(0) + std::string(16, '\0'));
}

void ComponentSeeds() {
  TComponent Plain;
  Plain.SetName("plain");
  Plain.SetTag(42);
  TDCP_sha1 Hash;
  Hash.SetName("hash");
  TDCP_blowfish Cipher;
  Cipher.SetName("cipher");
  Cipher.SetTag(-1);
  // The index in this array is also the first byte of each seed, so reordering it changes which
  // component a record is paired with.
  const TComponent* All[] = {&Plain, &Hash, &Cipher};
  for (int k = 0; k < 3; ++k) {
    TMemoryStream S;
    WriteComponent(S, *All[k]);
    const std::string Record(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
    Put("component_stream", "record-" + std::to_string(k), Byte(k) + Byte(0) + Record);
    Put("component_stream", "prefixed-" + std::to_string(k), Byte(k) + Byte(2) + "xx" + Record);
    // Half a record makes the reader run out of input partway.
    Put("component_stream", "cut-" + std::to_string(k),
        Byte(k) + Byte(0) + Record.substr(0, Record.size() / 2));
  }
}

void HashAndCipherSeeds() {
  Put("sha1_pieces", "abc", Byte(0) + "abc");
  // The pieces take 55 and 1 of the 56 message bytes, the second through UpdateStr, and the piece
  // of 8 is cut to nothing. 55 bytes are the most that fit one SHA-1 block together with the
  // padding.
  Put("sha1_pieces", "fips-2",
      Byte(3) + Byte(55) + Byte(0x80 | 1) + Byte(8) +
          "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
  // 63 + 1 reaches the first block edge at 64, the next 64 end at 128, and 65 more cross the edge
  // at 192 to stop at 193. The last 7 of the 200 bytes go through the target's closing Update.
  Put("sha1_pieces", "block-edges",
      Byte(4) + Byte(63) + Byte(1) + Byte(64) + Byte(0x80 | 65) + std::string(200, 'a'));
  const std::string Message = "The quick brown fox jumps over the lazy dog, twice over.";
  // Counts have to match what follows them: 16 key characters here, and later a 2 ahead of the two
  // bytes 8 and 3.
  Put("blowfish_modes", "raw-key",
      Byte(16) + "0123456789abcdef" + Byte(0) + std::string(8, 'v') + Byte(2) + Byte(8) + Byte(3) +
          Message);
  Put("blowfish_modes", "raw-key-iv",
      Byte(8) + "8bytekey" + Byte(1) + "ivivivIV" + Byte(1) + Byte(16) + Message);
  Put("blowfish_modes", "text-key",
      Byte(0x80) + Byte(10) + kKey + Byte(0) + std::string(8, 'v') + Byte(3) + Byte(1) + Byte(7) +
          Byte(9) + Message);
  Put("blowfish_modes", "bad-size", Byte(0x40 | 3) + "abc" + Byte(0) + std::string(8, 'v'));
}

// The byte form that the tool's encrypt writes: CipherString's bytes before they are
// printed.
std::string ByteForm(uint8_t Mode, const std::string& Text, const std::string& Key = kKey) {
  TMemoryStream S;
  uint8_t Header[12] = {1, 0, 0, 0, 0, 0, 0, 0, Mode, 0, 0, 0};
  // Only the lowest length byte is filled in, so a text must stay below 256 bytes.
  Header[4] = static_cast<uint8_t>(Text.size());
  S.WriteBuffer(Header, 12);
  S.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  // The outer % 8 makes the fill empty for whole blocks: 9 bytes get 7, while 8 bytes get none.
  const std::string Fill((8 - Text.size() % 8) % 8, '\0');
  S.WriteBuffer(Fill.data(), static_cast<int32_t>(Fill.size()));
  // Enciphering starts at the stream's position. The header has to stay readable, and after the
  // writes the position is at the end.
  S.SetPosition(12);
  TZavidizCipher Z;
  Z.CipherMode = static_cast<TCipherMode>(Mode);
  Z.InitVect = LoadDataBlock(kIv);
  Z.CipherStream(S, Key);
  return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

void ToolSeeds() {
  for (uint8_t m = 0; m < 4; ++m) {
    for (size_t t = 0; t < kTexts.size(); t += 3) {
      const std::string Name = std::string(kModeNames[m]) + "-" + std::to_string(t);
      Put("tool_decrypt", "bytes-" + Name, ByteForm(m, kTexts[t]));
      Put("tool_decrypt", "line-" + Name, Line(m, kTexts[t]) + "\n");
    }
  }
  const std::string Good = ByteForm(cmCBC, "hello");
  Put("tool_decrypt", "empty-text", ByteForm(cmECB, ""));
  Put("tool_decrypt", "empty-line", "\n");
  // Leaves 25 of 28 bytes, so the data part is 13 bytes and no longer whole blocks.
  Put("tool_decrypt", "truncated", Good.substr(0, Good.size() - 3));
  Put("tool_decrypt", "header-only", Good.substr(0, 12));
  Put("tool_decrypt", "wrong-key", ByteForm(cmCBC, "hello", "other key"));
  Put("tool_decrypt", "line-wrong-key", Line(cmECB, "hello", "other key") + "\n");
  Put("tool_decrypt", "garbage", "not something encrypt wrote\n");
}

// Operation lists for the file stream: a write across the buffer's edge, a seek back and
// the cipher's steps over it, a cut, a reopen and a read.
void StreamSeeds() {
  // The amount is stored low byte first and has to lie in 0 to 65535: Amount(2, 9000) gives the
  // bytes 2, 0x28 and 0x23.
  auto Amount = [](int Kind, int Low) { return Byte(Kind) + Byte(Low & 0xFF) + Byte(Low >> 8); };
  Put("file_stream_ops", "across-edge",
      Byte(1) + Amount(1, 40) + Byte(2) + Amount(1, 10) + Byte(6) + Byte(6) + Byte(6) + Byte(5) +
          Amount(1, 20) + Byte(8) + Byte(0) + Amount(3, 0));
  Put("file_stream_ops", "holes",
      Byte(2) + Amount(2, 9000) + Byte(1) + Amount(0, 7) + Byte(4 | 0x80) + Amount(0, 30) +
          Byte(0) + Amount(2, 100) + Byte(7) + Byte(3 | 0x80) + Amount(0, 3) + Byte(6));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  // The seed functions write to separate targets, so their order is free, but the root has to be
  // set first.
  gRoot = argv[1];
  StringSeeds();
  CodecSeeds();
  BufferSeeds();
  ComponentSeeds();
  HashAndCipherSeeds();
  ToolSeeds();
  StreamSeeds();
  return 0;
}
