// norvane and its peers side by side. Each benchmark is named "<row>:<implementation>";
// scripts/bench.py turns the medians of repetitions into a table of MB/s and ratios to the
// best peer of each row. Buffers and keyed objects are set up outside the timed loops.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <nettle/sha1.h>
#include <openssl/blowfish.h>
#include <openssl/sha.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if NORVANE_BENCH_BOTAN
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#endif
#if NORVANE_BENCH_CRYPTOPP
#include <crypto++/blowfish.h>
#include <crypto++/cpu.h>
#include <crypto++/modes.h>
#include <crypto++/sha.h>
#endif

#include "bench_paths.h"
#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_sha1.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Byte i is (i * 131 + 7) mod 256: 7, 138, 13, and so on. As 131 is odd, 256 consecutive bytes
// hold 256 different values, and a given size gives the same input to each implementation and in
// each run.
TBytes Filled(size_t Count) {
  TBytes Bytes(Count);
  for (size_t i = 0; i < Count; ++i) Bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return Bytes;
}

// The 16-byte Blowfish key of the rows. norvane takes its length in bits (128), the peers in bytes
// (16), so a change of size must be made in both units.
const uint8_t kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                          0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
// One 8-byte Blowfish block. It is const and shared by the rows, so a library that writes the IV
// back gets a local copy.
const uint8_t kIv[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
// A multiple of the 8-byte block, so the ECB and CBC rows need no padding, and small enough for
// the int32_t sizes of the norvane calls.
constexpr size_t kMiB = 1 << 20;

// Registers Body as "<Row>:<Impl>" with a byte count per iteration (0: time per call only).
void Add(const std::string& Row, const std::string& Impl, int64_t Bytes,
         std::function<void(benchmark::State&)> Body) {
  // Body and Bytes are captured by value because the benchmark runs long after Add has returned.
  benchmark::RegisterBenchmark((Row + ":" + Impl).c_str(), [Body, Bytes](benchmark::State& S) {
    Body(S);
    // The iteration count is final once Body has left its timing loop, so the byte total is set
    // after the call.
    if (Bytes > 0) S.SetBytesProcessed(int64_t(S.iterations()) * Bytes);
  });
}

// ---------------------------------------------------------------- SHA-1, one-shot digests

using norvane_bench::TForcedPath;

// The paths of each algorithm, a row of each.
const char* const kSha1Paths[] = {"sha-ni", "avx2", "ssse3", "armv8-sha1", "portable"};
// AddBlowfish makes one row per name here, called "norvane-bmi" and "norvane-generic".
const char* const kBlowfishPaths[] = {"bmi", "generic"};

// Registers the rows of one message size. Nothing is hashed here: the lambdas hold the shared
// pointer, which keeps the one message alive until the last of them is gone.
void AddSha1(const std::string& Row, size_t Size) {
  const auto Msg = std::make_shared<TBytes>(Filled(Size));
  const auto N = static_cast<int64_t>(Size);
  for (const char* Name : kSha1Paths) {
    Add(Row, std::string("norvane-") + Name, N, [Msg, Name](benchmark::State& S) {
      const TForcedPath Path(S, norvane::caSha1, Name);
      // Returning before the loop leaves the row without a measurement instead of timing some
      // other path under this name.
      if (!Path.Ok) return;
      norvane::TDCP_sha1 Hash;
      uint8_t Digest[20];
      for (auto _ : S) {
        // Init opens a new message on the same object, so this row times the digest without the
        // construction that "norvane-newobject" includes.
        Hash.Init();
        Hash.Update(Msg->data(), static_cast<int32_t>(Msg->size()));
        Hash.Final(Digest);
        benchmark::DoNotOptimize(Digest);
      }
    });
  }
  // Fixed cost per message matters where there is little to hash, so of the registered sizes 16
  // and 64 bytes get these extra rows and 1 KiB and above do not.
  if (Size <= 64) {
    // A new object for every digest: the component's fixed work per message (construction,
    // the burns, the state checks, the store) beside the peers' cheapest fresh context.
    Add(Row, "norvane-newobject", N, [Msg](benchmark::State& S) {
      // A null name in place of an entry of kSha1Paths: one row in all, not one per path.
      const TForcedPath Path(S, norvane::caSha1, nullptr);
      uint8_t Digest[20];
      for (auto _ : S) {
        norvane::TDCP_sha1 Hash;
        Hash.Init();
        Hash.Update(Msg->data(), static_cast<int32_t>(Msg->size()));
        Hash.Final(Digest);
        benchmark::DoNotOptimize(Digest);
      }
    });
    Add(Row, "openssl-newobject", N, [Msg](benchmark::State& S) {
      uint8_t Digest[20];
      for (auto _ : S) {
        SHA_CTX Ctx;
        SHA1_Init(&Ctx);
        SHA1_Update(&Ctx, Msg->data(), Msg->size());
        SHA1_Final(Digest, &Ctx);
        benchmark::DoNotOptimize(Digest);
      }
    });
    Add(Row, "nettle-newobject", N, [Msg](benchmark::State& S) {
      uint8_t Digest[20];
      for (auto _ : S) {
        sha1_ctx Ctx;
        sha1_init(&Ctx);
        // Nettle takes the length before the data, the reverse of the OpenSSL and Botan calls.
        sha1_update(&Ctx, Msg->size(), Msg->data());
        sha1_digest(&Ctx, sizeof Digest, Digest);
        benchmark::DoNotOptimize(Digest);
      }
    });
#if NORVANE_BENCH_BOTAN
    Add(Row, "botan-newobject", N, [Msg](benchmark::State& S) {
      uint8_t Digest[20];
      for (auto _ : S) {
        // The lookup by name and the heap allocation are inside the loop on purpose, being part of
        // what a new Botan object costs.
        auto Hash = Botan::HashFunction::create_or_throw("SHA-160");
        Hash->update(Msg->data(), Msg->size());
        Hash->final(Digest);
        benchmark::DoNotOptimize(Digest);
      }
    });
#endif
#if NORVANE_BENCH_CRYPTOPP
    Add(Row, "cryptopp-newobject", N, [Msg](benchmark::State& S) {
      uint8_t Digest[20];
      for (auto _ : S) {
        CryptoPP::SHA1 Hash;
        // CalculateDigest updates and finalizes in one call.
        Hash.CalculateDigest(Digest, Msg->data(), Msg->size());
        benchmark::DoNotOptimize(Digest);
      }
    });
#endif
  }
  Add(Row, "openssl", N, [Msg](benchmark::State& S) {
    // The low-level interface: OpenSSL's fastest path (its one-shot SHA1() fetches the
    // algorithm on every call).
    uint8_t Digest[20];
    SHA_CTX Ctx;
    for (auto _ : S) {
      // SHA1_Final ends the context's message, so a reused context must be initialized again
      // before the next update.
      SHA1_Init(&Ctx);
      SHA1_Update(&Ctx, Msg->data(), Msg->size());
      SHA1_Final(Digest, &Ctx);
      benchmark::DoNotOptimize(Digest);
    }
  });
  Add(Row, "nettle", N, [Msg](benchmark::State& S) {
    uint8_t Digest[20];
    sha1_ctx Ctx;
    for (auto _ : S) {
      sha1_init(&Ctx);
      sha1_update(&Ctx, Msg->size(), Msg->data());
      sha1_digest(&Ctx, sizeof Digest, Digest);
      benchmark::DoNotOptimize(Digest);
    }
  });
#if NORVANE_BENCH_BOTAN
  Add(Row, "botan", N, [Msg](benchmark::State& S) {
    // Created once outside the loop. Botan's final() resets the object, so the next update starts
    // a new message with no explicit init.
    auto Hash = Botan::HashFunction::create_or_throw("SHA-160");
    uint8_t Digest[20];
    for (auto _ : S) {
      Hash->update(Msg->data(), Msg->size());
      Hash->final(Digest);
      benchmark::DoNotOptimize(Digest);
    }
  });
#endif
#if NORVANE_BENCH_CRYPTOPP
  // Two rows from one body: "cryptopp" with the detected CPU flags and "cryptopp-portable" with
  // the SHA flag cleared.
  for (bool Portable : {false, true}) {
    Add(Row, Portable ? "cryptopp-portable" : "cryptopp", N, [Msg, Portable](benchmark::State& S) {
      // Crypto++ checks its CPU flags on each call; clearing the SHA flag after the
      // detection has run selects its portable C++ compression.
      const bool HadSha = CryptoPP::HasSHA();
      // HasSHA() above must come first: it makes the detection run, which would otherwise happen
      // later and overwrite this value.
      if (Portable) CryptoPP::g_hasSHA = false;
      CryptoPP::SHA1 Hash;
      uint8_t Digest[20];
      for (auto _ : S) {
        Hash.CalculateDigest(Digest, Msg->data(), Msg->size());
        benchmark::DoNotOptimize(Digest);
      }
      // The flag is global to the process. Without restoring it, Crypto++ SHA-1 rows that run
      // later would be timed on the portable code too.
      CryptoPP::g_hasSHA = HadSha;
    });
  }
#endif
}

// ---------------------------------------------------------------- Blowfish, 16-byte key

enum TBfOp { kEcbEnc, kEcbDec, kCbcEnc, kCbcDec, kCfbEnc, kCfbDec };
// Indexed by TBfOp, so the order must match the enumerators: kCbcDec is 3 and gives "bf-cbc-dec".
const char* const kBfRows[] = {"bf-ecb-enc", "bf-ecb-dec",  "bf-cbc-enc",
                               "bf-cbc-dec", "bf-cfb8-enc", "bf-cfb8-dec"};

// Nettle's mode functions take a cipher callback with an untyped context. This wrapper has exactly
// that signature, which avoids calling blowfish_encrypt through a cast function pointer.
void NettleBfEncrypt(const void* Ctx, size_t Length, uint8_t* Dst, const uint8_t* Src) {
  blowfish_encrypt(static_cast<const blowfish_ctx*>(Ctx), Length, Dst, Src);
}
// Used by CBC deciphering alone, since CFB runs the block cipher forwards in both directions.
void NettleBfDecrypt(const void* Ctx, size_t Length, uint8_t* Dst, const uint8_t* Src) {
  blowfish_decrypt(static_cast<const blowfish_ctx*>(Ctx), Length, Dst, Src);
}

#if NORVANE_BENCH_CRYPTOPP
// The feedback size is in bytes: 1 gives CFB8. Without it Crypto++ would feed back the whole
// 8-byte block, a different mode that does one block operation per 8 bytes instead of one per
// byte.
CryptoPP::AlgorithmParameters Cfb8Parameters() {
  return CryptoPP::MakeParameters(CryptoPP::Name::FeedbackSize(), 1)(
      CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(kIv, 8));
}
#endif

// Registers one operation for each implementation over 1 MiB. The rows work in place, so an
// iteration takes the previous one's output as its input; the amount of work stays the same.
void AddBlowfish(TBfOp Op) {
  const std::string Row = kBfRows[Op];
  const auto Bytes = static_cast<int64_t>(kMiB);
  for (const char* Name : kBlowfishPaths) {
    Add(Row, std::string("norvane-") + Name, Bytes, [Op, Name](benchmark::State& S) {
      const TForcedPath Path(S, norvane::caBlowfish, Name);
      if (!Path.Ok) return;
      TBytes Buf = Filled(kMiB);
      norvane::TDCP_blowfish Bf;
      // The key schedule is set up before the loop and so stays out of the throughput;
      // AddBlowfishInit times it separately.
      Bf.Init(kKey, 128, kIv);
      const auto Size = static_cast<int32_t>(Buf.size());
      for (auto _ : S) {
        switch (Op) {
          case kEcbEnc:
            // The ECB calls count blocks, 1048576 / 8 = 131072, while the CBC and CFB calls below
            // count bytes.
            Bf.EncryptECBBlocks(Buf.data(), Buf.data(), Size / 8);
            break;
          case kEcbDec:
            Bf.DecryptECBBlocks(Buf.data(), Buf.data(), Size / 8);
            break;
          case kCbcEnc:
            Bf.EncryptCBC(Buf.data(), Buf.data(), Size);
            break;
          case kCbcDec:
            Bf.DecryptCBC(Buf.data(), Buf.data(), Size);
            break;
          case kCfbEnc:
            Bf.EncryptCFB(Buf.data(), Buf.data(), Size);
            break;
          case kCfbDec:
            Bf.DecryptCFB(Buf.data(), Buf.data(), Size);
            break;
        }
        // Makes the compiler treat memory as read and changed here, so the writes to the buffer
        // count as needed in each iteration.
        benchmark::ClobberMemory();
      }
    });
  }
  if (Op == kEcbEnc || Op == kEcbDec) {
    // The one-block virtual operation of the component interface, called per block.
    Add(Row, "norvane-per-block", Bytes, [Op](benchmark::State& S) {
      const TForcedPath Path(S, norvane::caBlowfish, nullptr);
      TBytes Buf = Filled(kMiB);
      norvane::TDCP_blowfish Bf;
      Bf.Init(kKey, 128, kIv);
      // The calls go through the base class, as from code that knows just the component interface:
      // 131072 of them per iteration.
      norvane::TDCP_blockcipher& Cipher = Bf;
      for (auto _ : S) {
        for (size_t k = 0; k < Buf.size(); k += 8) {
          Op == kEcbEnc ? Cipher.EncryptECB(&Buf[k], &Buf[k]) : Cipher.DecryptECB(&Buf[k], &Buf[k]);
        }
        benchmark::ClobberMemory();
      }
    });
  }
  if (Op == kCfbEnc || Op == kCfbDec) {
    // OpenSSL has no 8-bit CFB for Blowfish: its block function in the tightest CFB8 loop,
    // with the shift register as one 64-bit value. The loop is this program's.
    Add(Row, "openssl", Bytes, [Op](benchmark::State& S) {
      S.SetLabel("this program's loop over BF_encrypt");
      TBytes Buf = Filled(kMiB);
      BF_KEY Key;
      BF_set_key(&Key, 16, kKey);
      // Loads the IV with its first byte on top: 0xFEDCBA9876543210. The register is set once and
      // carries on from one iteration to the next.
      uint64_t Register = 0;
      for (uint8_t b : kIv) Register = (Register << 8) | b;
      for (auto _ : S) {
        for (uint8_t& Byte : Buf) {
          // BF_encrypt works in place on two 32-bit words, high half first: the initial register
          // gives 0xFEDCBA98 and 0x76543210.
          BF_LONG Block[2] = {static_cast<BF_LONG>(Register >> 32),
                              static_cast<BF_LONG>(Register & 0xFFFFFFFFu)};
          // Encryption serves both directions, because CFB uses the cipher just to make key
          // stream.
          BF_encrypt(Block, &Key);
          // Saved before the byte is overwritten: when deciphering, this is the ciphertext byte
          // the register needs.
          const uint8_t In = Byte;
          Byte = static_cast<uint8_t>(In ^ (Block[0] >> 24));
          // Drops the oldest byte and appends the ciphertext byte, which is the output when
          // enciphering and the input when deciphering. With ciphertext 0x5A, 0xFEDCBA9876543210
          // becomes 0xDCBA98765432105A.
          Register = (Register << 8) | (Op == kCfbEnc ? Byte : In);
        }
        benchmark::ClobberMemory();
      }
    });
  } else {
    Add(Row, "openssl", Bytes, [Op](benchmark::State& S) {
      // OpenSSL has no call for many ECB blocks: this program's loop over BF_ecb_encrypt.
      if (Op == kEcbEnc || Op == kEcbDec) S.SetLabel("this program's loop over BF_ecb_encrypt");
      TBytes Buf = Filled(kMiB);
      BF_KEY Key;
      BF_set_key(&Key, 16, kKey);
      unsigned char Iv[8];
      // BF_cbc_encrypt writes the last ciphertext block back to the IV, so it needs a writable
      // copy, and the chain runs on across iterations.
      std::copy(kIv, kIv + 8, Iv);
      for (auto _ : S) {
        if (Op == kEcbEnc || Op == kEcbDec) {
          const int Enc = Op == kEcbEnc ? BF_ENCRYPT : BF_DECRYPT;
          for (size_t k = 0; k < Buf.size(); k += 8) BF_ecb_encrypt(&Buf[k], &Buf[k], &Key, Enc);
        } else {
          BF_cbc_encrypt(Buf.data(), Buf.data(), static_cast<long>(Buf.size()), &Key, Iv,
                         Op == kCbcEnc ? BF_ENCRYPT : BF_DECRYPT);
        }
        benchmark::ClobberMemory();
      }
    });
  }
  Add(Row, "nettle", Bytes, [Op](benchmark::State& S) {
    TBytes Buf = Filled(kMiB);
    blowfish_ctx Ctx;
    blowfish128_set_key(&Ctx, kKey);
    uint8_t Iv[8];
    // Nettle's CBC and CFB8 calls update the IV in place as well; the ECB cases leave it
    // untouched.
    std::copy(kIv, kIv + 8, Iv);
    for (auto _ : S) {
      switch (Op) {
        case kEcbEnc:
          blowfish_encrypt(&Ctx, Buf.size(), Buf.data(), Buf.data());
          break;
        case kEcbDec:
          blowfish_decrypt(&Ctx, Buf.size(), Buf.data(), Buf.data());
          break;
        case kCbcEnc:
          cbc_encrypt(&Ctx, NettleBfEncrypt, 8, Iv, Buf.size(), Buf.data(), Buf.data());
          break;
        case kCbcDec:
          cbc_decrypt(&Ctx, NettleBfDecrypt, 8, Iv, Buf.size(), Buf.data(), Buf.data());
          break;
        case kCfbEnc:
          cfb8_encrypt(&Ctx, NettleBfEncrypt, 8, Iv, Buf.size(), Buf.data(), Buf.data());
          break;
        case kCfbDec:
          // The encrypt wrapper is right here too: passing NettleBfDecrypt would produce a wrong
          // key stream.
          cfb8_decrypt(&Ctx, NettleBfEncrypt, 8, Iv, Buf.size(), Buf.data(), Buf.data());
          break;
      }
      benchmark::ClobberMemory();
    }
  });
#if NORVANE_BENCH_BOTAN
  Add(Row, "botan", Bytes, [Op](benchmark::State& S) {
    TBytes Buf = Filled(kMiB);
    // ECB uses the raw block cipher, whose counts are in blocks; the chained modes go through
    // Cipher_Mode below, which counts bytes.
    if (Op == kEcbEnc || Op == kEcbDec) {
      auto Bf = Botan::BlockCipher::create_or_throw("Blowfish");
      Bf->set_key(kKey, 16);
      for (auto _ : S) {
        Op == kEcbEnc ? Bf->encrypt_n(Buf.data(), Buf.data(), Buf.size() / 8)
                      : Bf->decrypt_n(Buf.data(), Buf.data(), Buf.size() / 8);
        benchmark::ClobberMemory();
      }
    } else {
      const bool Cbc = Op == kCbcEnc || Op == kCbcDec;
      // Together the two flags pick one of four objects: kCfbDec makes both false and so gives
      // "Blowfish/CFB(8)" for decryption. The 8 there is in bits, the same mode as the 1 byte in
      // Cfb8Parameters.
      const bool Enc = Op == kCbcEnc || Op == kCfbEnc;
      auto Mode =
          Botan::Cipher_Mode::create_or_throw(Cbc ? "Blowfish/CBC/NoPadding" : "Blowfish/CFB(8)",
                                              Enc ? Botan::ENCRYPTION : Botan::DECRYPTION);
      Mode->set_key(kKey, 16);
      // Started once, after the key. The iterations then process one long message that is not
      // finished, so no final-block handling is timed.
      Mode->start(kIv, 8);
      for (auto _ : S) {
        Mode->process(Buf.data(), Buf.size());
        benchmark::ClobberMemory();
      }
    }
  });
#endif
#if NORVANE_BENCH_CRYPTOPP
  Add(Row, "cryptopp", Bytes, [Op](benchmark::State& S) {
    TBytes Buf = Filled(kMiB);
    // The six cases create six different types; their common base lets one timing loop serve them
    // all.
    std::unique_ptr<CryptoPP::StreamTransformation> Mode;
    switch (Op) {
      case kEcbEnc:
        Mode.reset(new CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Encryption(kKey, 16));
        break;
      case kEcbDec:
        Mode.reset(new CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Decryption(kKey, 16));
        break;
      case kCbcEnc:
        Mode.reset(new CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption(kKey, 16, kIv));
        break;
      case kCbcDec:
        Mode.reset(new CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption(kKey, 16, kIv));
        break;
      case kCfbEnc: {
        // The concrete type is needed for SetKey, which StreamTransformation does not offer. Mode
        // takes ownership once the key, IV and feedback size are set.
        auto* M = new CryptoPP::CFB_Mode<CryptoPP::Blowfish>::Encryption;
        M->SetKey(kKey, 16, Cfb8Parameters());
        Mode.reset(M);
        break;
      }
      case kCfbDec: {
        auto* M = new CryptoPP::CFB_Mode<CryptoPP::Blowfish>::Decryption;
        M->SetKey(kKey, 16, Cfb8Parameters());
        Mode.reset(M);
        break;
      }
    }
    for (auto _ : S) {
      Mode->ProcessData(Buf.data(), Buf.data(), Buf.size());
      benchmark::ClobberMemory();
    }
  });
#endif
}

// Times the key schedule alone. The byte count of 0 makes Add leave out the throughput, so these
// rows report time per call.
void AddBlowfishInit() {
  const std::string Row = "bf-init";
  {
    // One key expansion whatever the path of the bulk routines.
    Add(Row, "norvane", 0, [](benchmark::State& S) {
      S.SetLabel("generic (one implementation)");
      norvane::TDCP_blowfish Bf;
      for (auto _ : S) {
        // No IV is passed, as no data is enciphered here.
        Bf.Init(kKey, 128, nullptr);
        benchmark::ClobberMemory();
      }
    });
  }
  Add(Row, "openssl", 0, [](benchmark::State& S) {
    BF_KEY Key;
    for (auto _ : S) {
      BF_set_key(&Key, 16, kKey);
      benchmark::ClobberMemory();
    }
  });
  Add(Row, "nettle", 0, [](benchmark::State& S) {
    blowfish_ctx Ctx;
    for (auto _ : S) {
      // The returned weak-key result is consumed as well, so the compiler cannot treat it as
      // unneeded.
      benchmark::DoNotOptimize(blowfish128_set_key(&Ctx, kKey));
      benchmark::ClobberMemory();
    }
  });
#if NORVANE_BENCH_BOTAN
  Add(Row, "botan", 0, [](benchmark::State& S) {
    auto Bf = Botan::BlockCipher::create_or_throw("Blowfish");
    for (auto _ : S) {
      Bf->set_key(kKey, 16);
      benchmark::ClobberMemory();
    }
  });
#endif
#if NORVANE_BENCH_CRYPTOPP
  Add(Row, "cryptopp", 0, [](benchmark::State& S) {
    CryptoPP::Blowfish::Encryption Bf;
    for (auto _ : S) {
      Bf.SetKey(kKey, 16);
      benchmark::ClobberMemory();
    }
  });
#endif
}

// Registration runs as the initializer of this constant, during static initialization and so
// before main. It must stay below the name tables and the key that the functions above use.
const bool kRegistered = [] {
  // The paths the shipped library chose in this process, for the report's header.
  benchmark::AddCustomContext("norvane_paths", norvane::CpuPaths());
  // With SHA-1's padding a 16-byte message fits one 64-byte block, but a 64-byte message takes
  // two, so the second row does twice the compression work for four times the data.
  AddSha1("sha1-16B", 16);
  AddSha1("sha1-64B", 64);
  AddSha1("sha1-1KiB", 1024);
  AddSha1("sha1-16KiB", 16384);
  AddSha1("sha1-1MiB", kMiB);
  for (TBfOp Op : {kEcbEnc, kEcbDec, kCbcEnc, kCbcDec, kCfbEnc, kCfbDec}) AddBlowfish(Op);
  AddBlowfishInit();
  return true;
}();

}  // namespace
