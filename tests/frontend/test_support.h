// Helpers shared by the front end's tests: random data, a reference model of the modes
// built on the block cipher alone, and temporary files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "norvane/core/data_block.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/frontend/cipher_mode.h"
#include "norvane/host/memory_stream.h"

namespace norvane::test {

using Bytes = std::vector<uint8_t>;

inline constexpr TCipherMode kAllModes[] = {cmECB, cmCBC, cmCFB, cmOFB};

inline std::string ModeName(TCipherMode m) {
  switch (m) {
    case cmECB:
      return "ECB";
    case cmCBC:
      return "CBC";
    case cmCFB:
      return "CFB";
    case cmOFB:
      return "OFB";
  }
  return "mode " + std::to_string(int{m});
}

// What a memory stream holds, whatever its position.
inline Bytes Contents(TMemoryStream& s) {
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

inline Bytes RandomBytes(std::mt19937& Rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(Rng());
  return b;
}

inline std::string RandomKey(std::mt19937& Rng) {
  std::string k(6 + Rng() % 43, ' ');
  for (auto& c : k) c = static_cast<char>(Rng());
  return k;
}

inline TDataBlock RandomIv(std::mt19937& Rng) {
  TDataBlock b{};
  while ((b.Words[0] | b.Words[1] | b.Words[2] | b.Words[3]) == 0) {
    for (auto& w : b.Words) w = static_cast<uint16_t>(Rng());
  }
  return b;
}

// The chained and plain modes written out block by block on top of TVeskCipher, as an
// independent statement of what the front end must produce for n blocks of data. In the
// chained modes the result is the enciphered data followed by the IV.
inline Bytes ReferenceEncipher(const std::string& Key, TCipherMode Mode, TDataBlock Iv,
                               const Bytes& Plain) {
  TVeskCipher V;
  V.SetStringKey(Key);
  Bytes Out;
  TDataBlock F = Iv;
  for (size_t i = 0; i + 8 <= Plain.size(); i += 8) {
    const TDataBlock P = LoadDataBlock(Plain.data() + i);
    TDataBlock C{};
    switch (Mode) {
      case cmECB:
        C = V.Encipher(P);
        break;
      case cmCBC:
        C = F = V.Encipher(XorData(P, F));
        break;
      case cmCFB:
        C = F = XorData(P, V.Encipher(F));
        break;
      case cmOFB:
        F = V.Encipher(F);
        C = XorData(P, F);
        break;
    }
    uint8_t b[8];
    StoreDataBlock(C, b);
    Out.insert(Out.end(), b, b + 8);
  }
  if (Mode != cmECB) {
    uint8_t b[8];
    StoreDataBlock(Iv, b);
    Out.insert(Out.end(), b, b + 8);
  }
  return Out;
}

// A file name under the system's temporary folder, removed when the object goes.
class TempFile {
 public:
  TempFile() {
    static int Counter = 0;
    std::random_device Seed;
    Path = std::filesystem::temp_directory_path() /
           ("norvane-test-" + std::to_string(Seed()) + "-" + std::to_string(++Counter));
  }
  ~TempFile() {
    std::error_code Ignored;
    std::filesystem::remove(Path, Ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string Name() const { return Path.string(); }

  std::filesystem::path Path;
};

}  // namespace norvane::test
