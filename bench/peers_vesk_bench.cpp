// The own cipher in the peer benchmark: each mode over 1 MiB through the front end, beside
// IDEA (Botan, Crypto++) as the public 64-bit cipher nearest in shape (16-bit words, a
// multiplication modulo 65537; another cipher, so its rows are a yardstick, not a peer doing
// the same work); the key schedule; and the string format, with a repeated key and with a new key
// on every call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if NORVANE_BENCH_BOTAN
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/stream_cipher.h>
#endif
#if NORVANE_BENCH_CRYPTOPP
#include <crypto++/idea.h>
#include <crypto++/modes.h>
#endif

#include "bench_paths.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "vesk_bench_keys.h"

namespace {

using TBytes = std::vector<uint8_t>;
constexpr size_t kMiB = 1 << 20;
const uint8_t kIdeaKey[16] = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04,
                              0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08};
const uint8_t kIv[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// The mode rows take eight random keys of 6 to 48 characters in turn, one per call.
const std::vector<std::string>& ModeKeys() {
  static const std::vector<std::string> Keys = norvane_bench::RandomVeskKeys(8, 8);
  return Keys;
}

TBytes Filled(size_t Count) {
  TBytes Bytes(Count);
  for (size_t i = 0; i < Count; ++i) Bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return Bytes;
}

void Add(const std::string& Row, const std::string& Impl, int64_t Bytes,
         std::function<void(benchmark::State&)> Body) {
  benchmark::RegisterBenchmark((Row + ":" + Impl).c_str(), [Body, Bytes](benchmark::State& S) {
    Body(S);
    if (Bytes > 0) S.SetBytesProcessed(int64_t(S.iterations()) * Bytes);
  });
}

struct TMode {
  const char* Name;
  norvane::TCipherMode Mode;
  const char* Botan;  // Botan's name of the IDEA mode, "" for the bare block cipher
};
const TMode kModes[] = {{"ecb", norvane::cmECB, ""},
                        {"cbc", norvane::cmCBC, "IDEA/CBC/NoPadding"},
                        {"cfb", norvane::cmCFB, "IDEA/CFB"},
                        {"ofb", norvane::cmOFB, "OFB(IDEA)"}};

void AddMode(const TMode& M, bool Enciphering) {
  const std::string Row = std::string("vesk-") + M.Name + (Enciphering ? "-enc" : "-dec");
  const auto Bytes = static_cast<int64_t>(kMiB);
  // The modes whose blocks are independent take the multi-block paths: a row per path. The
  // serial ones run the chained kernel whatever the path. (The core's round-by-round
  // reference paths are internal to the library: core_bench and frontend_bench measure them.)
  const bool Independent = M.Mode == norvane::cmECB || (!Enciphering && M.Mode != norvane::cmOFB);
  std::vector<std::pair<std::string, const char*>> Variants;
  if (Independent) {
    Variants = {{"norvane-avx512-gathers", "avx512-gathers"},
                {"norvane-avx2-gathers", "avx2-gathers"},
                {"norvane-scalar-lanes", "scalar-lanes"}};
  } else {
    Variants = {{"norvane", nullptr}};
  }
  for (const auto& [Impl, Path] : Variants) {
    Add(Row, Impl, Bytes, [M, Enciphering, Independent, Path = Path](benchmark::State& S) {
      const norvane_bench::TForcedPath Forced(S, norvane::caVesk, Path);
      if (!Forced.Ok) return;
      if (!Independent) S.SetLabel("serial: the chained kernel");
      TBytes Buf = Filled(kMiB);
      norvane::TZavidizCipher Z;
      Z.CipherMode = M.Mode;
      Z.InitVect = norvane::TDataBlock{{0x1234, 0x5678, 0x9ABC, 0xDEF0}};
      const auto Count = static_cast<int32_t>(Buf.size());
      size_t Turn = 0;
      for (auto _ : S) {
        const std::string& Key = ModeKeys()[Turn++ % ModeKeys().size()];
        const auto R = Enciphering ? Z.CipherBuffer(Buf.data(), Count, Key)
                                   : Z.DecipherBuffer(Buf.data(), Count, Key);
        if (R != norvane::crOK) S.SkipWithError("the front end failed");
        benchmark::ClobberMemory();
      }
    });
  }
#if NORVANE_BENCH_BOTAN
  Add(Row, "botan", Bytes, [M, Enciphering](benchmark::State& S) {
    S.SetLabel("IDEA, another cipher");
    TBytes Buf = Filled(kMiB);
    if (M.Mode == norvane::cmECB) {
      auto Idea = Botan::BlockCipher::create_or_throw("IDEA");
      Idea->set_key(kIdeaKey, 16);
      for (auto _ : S) {
        Enciphering ? Idea->encrypt_n(Buf.data(), Buf.data(), Buf.size() / 8)
                    : Idea->decrypt_n(Buf.data(), Buf.data(), Buf.size() / 8);
        benchmark::ClobberMemory();
      }
    } else if (M.Mode == norvane::cmOFB) {
      auto Ofb = Botan::StreamCipher::create_or_throw(M.Botan);
      Ofb->set_key(kIdeaKey, 16);
      Ofb->set_iv(kIv, 8);
      for (auto _ : S) {
        Ofb->cipher1(Buf.data(), Buf.size());
        benchmark::ClobberMemory();
      }
    } else {
      auto Mode = Botan::Cipher_Mode::create_or_throw(
          M.Botan, Enciphering ? Botan::ENCRYPTION : Botan::DECRYPTION);
      Mode->set_key(kIdeaKey, 16);
      Mode->start(kIv, 8);
      for (auto _ : S) {
        Mode->process(Buf.data(), Buf.size());
        benchmark::ClobberMemory();
      }
    }
  });
#endif
#if NORVANE_BENCH_CRYPTOPP
  Add(Row, "cryptopp", Bytes, [M, Enciphering](benchmark::State& S) {
    S.SetLabel("IDEA, another cipher");
    using CryptoPP::IDEA;
    TBytes Buf = Filled(kMiB);
    std::unique_ptr<CryptoPP::StreamTransformation> Mode;
    switch (M.Mode) {
      case norvane::cmECB:
        Mode.reset(Enciphering ? static_cast<CryptoPP::StreamTransformation*>(
                                     new CryptoPP::ECB_Mode<IDEA>::Encryption(kIdeaKey, 16))
                               : new CryptoPP::ECB_Mode<IDEA>::Decryption(kIdeaKey, 16));
        break;
      case norvane::cmCBC:
        Mode.reset(Enciphering ? static_cast<CryptoPP::StreamTransformation*>(
                                     new CryptoPP::CBC_Mode<IDEA>::Encryption(kIdeaKey, 16, kIv))
                               : new CryptoPP::CBC_Mode<IDEA>::Decryption(kIdeaKey, 16, kIv));
        break;
      case norvane::cmCFB:
        Mode.reset(Enciphering ? static_cast<CryptoPP::StreamTransformation*>(
                                     new CryptoPP::CFB_Mode<IDEA>::Encryption(kIdeaKey, 16, kIv))
                               : new CryptoPP::CFB_Mode<IDEA>::Decryption(kIdeaKey, 16, kIv));
        break;
      default:
        Mode.reset(new CryptoPP::OFB_Mode<IDEA>::Encryption(kIdeaKey, 16, kIv));
        break;
    }
    for (auto _ : S) {
      Mode->ProcessData(Buf.data(), Buf.data(), Buf.size());
      benchmark::ClobberMemory();
    }
  });
#endif
}

// The key schedule alone. Two keys of the same length take turns, so that a cipher that
// remembers its last key still computes every schedule. (The cipher's reference switch does
// not reach the schedule, so there is no reference row: it would run this same code.)
void AddSetStringKey(size_t Length) {
  const std::string Row = "vesk-setkey-" + std::to_string(Length);
  Add(Row, "norvane", 0, [Length](benchmark::State& S) {
    S.SetLabel("fast schedule");
    const std::string Keys[2] = {std::string(Length, 'k'), std::string(Length, 'q')};
    norvane::TVeskCipher Cipher;
    size_t Turn = 0;
    for (auto _ : S) {
      Cipher.SetStringKey(Keys[Turn ^= 1]);
      benchmark::ClobberMemory();
    }
  });
}

// CipherString and DecipherString in ECB over the eight mode keys: with the same key on
// every call (what a caller usually does; a cipher per key, taken in turn) and, as the
// variant "newkey", one cipher given the keys in turn, so that every call has a new key.
void AddString(size_t Size) {
  const std::string Label = Size < 1024 ? std::to_string(Size) + "B" : "1KiB";
  const std::string Text(Size, 'x');
  for (bool NewKey : {false, true}) {
    const std::string Impl = NewKey ? "norvane-newkey" : "norvane";
    const size_t Ciphers = NewKey ? 1 : ModeKeys().size();
    Add("vesk-cipherstring-" + Label, Impl, static_cast<int64_t>(Size),
        [Text, Ciphers](benchmark::State& S) {
          const norvane_bench::TForcedPath Path(S, norvane::caVesk, nullptr);
          std::vector<norvane::TZavidizCipher> Z(Ciphers);
          size_t Turn = 0;
          for (auto _ : S) {
            const size_t k = Turn++ % ModeKeys().size();
            benchmark::DoNotOptimize(Z[k % Ciphers].CipherString(Text, ModeKeys()[k]));
          }
        });
    Add("vesk-decipherstring-" + Label, Impl, static_cast<int64_t>(Size),
        [Text, Ciphers](benchmark::State& S) {
          const norvane_bench::TForcedPath Path(S, norvane::caVesk, nullptr);
          std::vector<norvane::TZavidizCipher> Z(Ciphers);
          std::vector<std::string> Lines;
          for (size_t k = 0; k < ModeKeys().size(); ++k) {
            Lines.push_back(Z[k % Ciphers].CipherString(Text, ModeKeys()[k]));
          }
          size_t Turn = 0;
          for (auto _ : S) {
            const size_t k = Turn++ % ModeKeys().size();
            benchmark::DoNotOptimize(Z[k % Ciphers].DecipherString(Lines[k], ModeKeys()[k], false));
          }
        });
  }
}

const bool kRegistered = [] {
  for (const TMode& M : kModes) {
    AddMode(M, true);
    AddMode(M, false);
  }
  for (size_t Length : {6, 24, 48}) AddSetStringKey(Length);
  AddString(16);
  AddString(1024);
  return true;
}();

}  // namespace
