// SHA-1 and Blowfish: norvane's components beside OpenSSL (EVP; Blowfish through the legacy
// provider) and Nettle, in one binary so that every figure is a ratio measured in one run.
#include <benchmark/benchmark.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <nettle/sha1.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <vector>

#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_sha1.h"

namespace {

// Each row times one library at one job: hashing a message, running Blowfish over 1 MiB, or
// setting up a Blowfish key. The libraries get the same message bytes, key and IV, so rows of the
// same job can be compared directly. Buffers, contexts and, in the bulk cipher rows, the key
// schedule are prepared before the timed loop. The bulk rows work in place and do not refill the
// buffer, so each pass takes the previous pass's output as its input.
constexpr int64_t kMiB = 1 << 20;
const uint8_t kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                          0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
const uint8_t kIv[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// Fixed contents make runs repeatable. As 131 is odd, the bytes go through all 256 values before
// they repeat: 7, 138, 13 and so on.
std::vector<uint8_t> Message(int64_t Size) {
  std::vector<uint8_t> m(static_cast<size_t>(Size));
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 131 + 7);
  return m;
}

// --- SHA-1 ---------------------------------------------------------------------------------

void BM_Sha1_Norvane(benchmark::State& State) {
  const auto m = Message(State.range(0));
  norvane::TDCP_sha1 Hash;
  uint8_t Digest[20];
  for (auto _ : State) {
    // Every iteration is a complete digest, so start and padding are part of the time; at 16 bytes
    // they weigh far more than at 1 MiB.
    Hash.Init();
    Hash.Update(m.data(), static_cast<int32_t>(m.size()));
    Hash.Final(Digest);
    benchmark::DoNotOptimize(Digest);
  }
  State.SetBytesProcessed(State.iterations() * State.range(0));
}

void BM_Sha1_OpenSSL(benchmark::State& State) {
  const auto m = Message(State.range(0));
  // Allocated once, outside the loop, so that the row times hashing and not the allocator.
  EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
  const EVP_MD* Md = EVP_sha1();
  uint8_t Digest[20];
  unsigned n = 0;
  for (auto _ : State) {
    EVP_DigestInit_ex(Ctx, Md, nullptr);
    EVP_DigestUpdate(Ctx, m.data(), m.size());
    EVP_DigestFinal_ex(Ctx, Digest, &n);
    benchmark::DoNotOptimize(Digest);
  }
  EVP_MD_CTX_free(Ctx);
  State.SetBytesProcessed(State.iterations() * State.range(0));
}

void BM_Sha1_Nettle(benchmark::State& State) {
  const auto m = Message(State.range(0));
  sha1_ctx Ctx;
  uint8_t Digest[SHA1_DIGEST_SIZE];
  for (auto _ : State) {
    sha1_init(&Ctx);
    sha1_update(&Ctx, m.size(), m.data());
    sha1_digest(&Ctx, sizeof Digest, Digest);
    benchmark::DoNotOptimize(Digest);
  }
  State.SetBytesProcessed(State.iterations() * State.range(0));
}

// A macro, because the sizes are chained calls that continue the registration. 16 bytes and their
// padding fit one SHA-1 block; 64 bytes fill a block, so the padding needs a second one.
#define SHA1_SIZES Arg(16)->Arg(64)->Arg(1024)->Arg(16384)->Arg(kMiB)
BENCHMARK(BM_Sha1_Norvane)->SHA1_SIZES;
BENCHMARK(BM_Sha1_OpenSSL)->SHA1_SIZES;
BENCHMARK(BM_Sha1_Nettle)->SHA1_SIZES;

// --- Blowfish, norvane ---------------------------------------------------------------------

enum Mode { kEcb, kCbc, kCfb8 };

// BENCHMARK_CAPTURE binds M and Encrypt, so this one body serves six rows.
void BM_Blowfish_Norvane(benchmark::State& State, Mode M, bool Encrypt) {
  auto Buf = Message(kMiB);
  norvane::TDCP_blowfish Cipher;
  // The key size is given in bits here: 128 for the 16 bytes of kKey. The other two libraries take
  // bytes.
  Cipher.Init(kKey, 128, kIv);
  const int32_t Size = static_cast<int32_t>(Buf.size());
  for (auto _ : State) {
    switch (M) {
      case kEcb:
        // One call per 8-byte block, 131072 calls a pass, where the OpenSSL and Nettle rows hand
        // over the whole buffer at once; the call overhead is part of this figure. The buffer size
        // must stay a multiple of 8.
        for (int32_t k = 0; k < Size; k += 8) {
          if (Encrypt) {
            Cipher.EncryptECB(&Buf[k], &Buf[k]);
          } else {
            Cipher.DecryptECB(&Buf[k], &Buf[k]);
          }
        }
        break;
      case kCbc:
        if (Encrypt) {
          Cipher.EncryptCBC(Buf.data(), Buf.data(), Size);
        } else {
          Cipher.DecryptCBC(Buf.data(), Buf.data(), Size);
        }
        break;
      case kCfb8:
        if (Encrypt) {
          Cipher.EncryptCFB(Buf.data(), Buf.data(), Size);
        } else {
          Cipher.DecryptCFB(Buf.data(), Buf.data(), Size);
        }
        break;
    }
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kMiB);
}

// --- Blowfish, OpenSSL ---------------------------------------------------------------------

bool LegacyProviderLoaded() {
  // Loaded once and unloaded at exit, so that the leak checker sees nothing left behind.
  struct Providers {
    OSSL_PROVIDER* Legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading any provider explicitly stops OpenSSL from loading the default one by itself, so it
    // has to be loaded here as well.
    OSSL_PROVIDER* Default = OSSL_PROVIDER_load(nullptr, "default");
    ~Providers() {
      if (Default != nullptr) OSSL_PROVIDER_unload(Default);
      if (Legacy != nullptr) OSSL_PROVIDER_unload(Legacy);
    }
  };
  // The static is initialised on the first call only; later calls just read the result.
  static const Providers Loaded;
  return Loaded.Legacy != nullptr && Loaded.Default != nullptr;
}

void BM_Blowfish_OpenSSL(benchmark::State& State, const char* Name, bool Encrypt) {
  if (!LegacyProviderLoaded()) {
    State.SkipWithError("OpenSSL's legacy provider is not loadable");
    return;
  }
  auto Buf = Message(kMiB);
  EVP_CIPHER* Cipher = EVP_CIPHER_fetch(nullptr, Name, nullptr);
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  // Set-up takes two steps because Blowfish's key length is variable: choose the cipher, set the
  // length, and only then give the key, which is read at that length. The -1 in the second call
  // keeps the direction chosen here.
  EVP_CipherInit_ex2(Ctx, Cipher, nullptr, nullptr, Encrypt ? 1 : 0, nullptr);
  EVP_CIPHER_CTX_set_key_length(Ctx, sizeof kKey);
  EVP_CipherInit_ex2(Ctx, nullptr, kKey, kIv, -1, nullptr);
  // With padding on, deciphering would hold back the last block until a final call. With it off,
  // each update puts out the full 1 MiB and no final call is needed.
  EVP_CIPHER_CTX_set_padding(Ctx, 0);
  int n = 0;
  for (auto _ : State) {
    EVP_CipherUpdate(Ctx, Buf.data(), &n, Buf.data(), static_cast<int>(Buf.size()));
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(Ctx);
  EVP_CIPHER_free(Cipher);
  State.SetBytesProcessed(State.iterations() * kMiB);
}

// --- Blowfish, Nettle ----------------------------------------------------------------------

void NettleEncrypt(const void* Ctx, size_t n, uint8_t* Dst, const uint8_t* Src) {
  blowfish_encrypt(static_cast<const blowfish_ctx*>(Ctx), n, Dst, Src);
}
void NettleDecrypt(const void* Ctx, size_t n, uint8_t* Dst, const uint8_t* Src) {
  blowfish_decrypt(static_cast<const blowfish_ctx*>(Ctx), n, Dst, Src);
}

void BM_Blowfish_Nettle(benchmark::State& State, Mode M, bool Encrypt) {
  auto Buf = Message(kMiB);
  blowfish_ctx Ctx;
  blowfish_set_key(&Ctx, sizeof kKey, kKey);
  uint8_t Iv[8];
  // Nettle updates the IV in place, so it needs a writable copy. It is not reset between passes:
  // the chain runs on from one to the next.
  std::copy(kIv, kIv + 8, Iv);
  for (auto _ : State) {
    switch (M) {
      case kEcb:
        (Encrypt ? NettleEncrypt : NettleDecrypt)(&Ctx, Buf.size(), Buf.data(), Buf.data());
        break;
      case kCbc:
        if (Encrypt) {
          cbc_encrypt(&Ctx, NettleEncrypt, 8, Iv, Buf.size(), Buf.data(), Buf.data());
        } else {
          cbc_decrypt(&Ctx, NettleDecrypt, 8, Iv, Buf.size(), Buf.data(), Buf.data());
        }
        break;
      case kCfb8:
        if (Encrypt) {
          cfb8_encrypt(&Ctx, NettleEncrypt, 8, Iv, Buf.size(), Buf.data(), Buf.data());
        } else {
          // NettleEncrypt is right for deciphering too: CFB makes its key stream with the forward
          // cipher in both directions. With 8-bit feedback that is one block operation per byte,
          // eight times as many as CBC needs.
          cfb8_decrypt(&Ctx, NettleEncrypt, 8, Iv, Buf.size(), Buf.data(), Buf.data());
        }
        break;
    }
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kMiB);
}

// The second argument becomes the row's suffix, as in BM_Blowfish_Norvane/EncryptECB. Rows of the
// same job stand together, so the libraries' figures come out side by side.
BENCHMARK_CAPTURE(BM_Blowfish_Norvane, EncryptECB, kEcb, true);
BENCHMARK_CAPTURE(BM_Blowfish_OpenSSL, EncryptECB, "BF-ECB", true);
BENCHMARK_CAPTURE(BM_Blowfish_Nettle, EncryptECB, kEcb, true);
BENCHMARK_CAPTURE(BM_Blowfish_Norvane, DecryptECB, kEcb, false);
BENCHMARK_CAPTURE(BM_Blowfish_OpenSSL, DecryptECB, "BF-ECB", false);
BENCHMARK_CAPTURE(BM_Blowfish_Nettle, DecryptECB, kEcb, false);
BENCHMARK_CAPTURE(BM_Blowfish_Norvane, EncryptCBC, kCbc, true);
BENCHMARK_CAPTURE(BM_Blowfish_OpenSSL, EncryptCBC, "BF-CBC", true);
BENCHMARK_CAPTURE(BM_Blowfish_Nettle, EncryptCBC, kCbc, true);
BENCHMARK_CAPTURE(BM_Blowfish_Norvane, DecryptCBC, kCbc, false);
BENCHMARK_CAPTURE(BM_Blowfish_OpenSSL, DecryptCBC, "BF-CBC", false);
BENCHMARK_CAPTURE(BM_Blowfish_Nettle, DecryptCBC, kCbc, false);
// OpenSSL has no 8-bit CFB for Blowfish (its BF-CFB feeds back 64 bits): Nettle only.
BENCHMARK_CAPTURE(BM_Blowfish_Norvane, EncryptCFB8, kCfb8, true);
BENCHMARK_CAPTURE(BM_Blowfish_Nettle, EncryptCFB8, kCfb8, true);
BENCHMARK_CAPTURE(BM_Blowfish_Norvane, DecryptCFB8, kCfb8, false);
BENCHMARK_CAPTURE(BM_Blowfish_Nettle, DecryptCFB8, kCfb8, false);

// --- Blowfish key set-up -------------------------------------------------------------------

void BM_BlowfishInit_Norvane(benchmark::State& State) {
  norvane::TDCP_blowfish Cipher;
  for (auto _ : State) {
    Cipher.Init(kKey, 128, nullptr);
    benchmark::ClobberMemory();
  }
}

void BM_BlowfishInit_OpenSSL(benchmark::State& State) {
  if (!LegacyProviderLoaded()) {
    State.SkipWithError("OpenSSL's legacy provider is not loadable");
    return;
  }
  EVP_CIPHER* Cipher = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  // Cipher and key length are settled before the loop; the null cipher inside it keeps them, so an
  // iteration pays for the key alone.
  EVP_EncryptInit_ex2(Ctx, Cipher, nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_set_key_length(Ctx, sizeof kKey);
  for (auto _ : State) {
    EVP_EncryptInit_ex2(Ctx, nullptr, kKey, nullptr, nullptr);
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(Ctx);
  EVP_CIPHER_free(Cipher);
}

void BM_BlowfishInit_Nettle(benchmark::State& State) {
  blowfish_ctx Ctx;
  for (auto _ : State) {
    blowfish_set_key(&Ctx, sizeof kKey, kKey);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_BlowfishInit_Norvane);
BENCHMARK(BM_BlowfishInit_OpenSSL);
BENCHMARK(BM_BlowfishInit_Nettle);

}  // namespace
