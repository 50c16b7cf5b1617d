// The cost of the C interface: a 1 MiB buffer through nv_cipher_encrypt_buffer and through
// TZavidizCipher::CipherBuffer, and the fixed cost of a call that does almost nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "norvane/capi/norvane_c.h"
#include "norvane/frontend/zavidiz_cipher.h"

namespace {

const std::string kKey = "benchmark key, 24 chars.";
constexpr size_t kSize = 1 << 20;
const uint8_t kIv[8] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};

void BM_CppCipherBuffer1MiB(benchmark::State& State) {
  norvane::TZavidizCipher Cipher;
  Cipher.CipherMode = static_cast<norvane::TCipherMode>(State.range(0));
  Cipher.InitVect = norvane::LoadDataBlock(kIv);
  std::vector<uint8_t> Buffer(kSize, 0x5A);
  for (auto _ : State) {
    benchmark::DoNotOptimize(Cipher.CipherBuffer(Buffer.data(), kSize, kKey));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * kSize);
}

void BM_CApiEncryptBuffer1MiB(benchmark::State& State) {
  nv_cipher* Cipher = nullptr;
  nv_cipher_create(&Cipher);
  nv_cipher_set_mode(Cipher, static_cast<int>(State.range(0)));
  nv_cipher_set_iv(Cipher, kIv);
  std::vector<uint8_t> Buffer(kSize, 0x5A);
  for (auto _ : State) {
    benchmark::DoNotOptimize(
        nv_cipher_encrypt_buffer(Cipher, Buffer.data(), kSize, kKey.data(), kKey.size()));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * kSize);
  nv_cipher_destroy(Cipher);
}

// A call that only reads a field: what crossing into the library costs.
void BM_CApiGetMode(benchmark::State& State) {
  nv_cipher* Cipher = nullptr;
  nv_cipher_create(&Cipher);
  int Mode = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(nv_cipher_get_mode(Cipher, &Mode));
    benchmark::DoNotOptimize(Mode);
  }
  nv_cipher_destroy(Cipher);
}

// SHA-1 of 64 bytes in one call: a small call with real work.
void BM_CApiSha1Digest64(benchmark::State& State) {
  uint8_t Data[64] = {1};
  uint8_t Digest[20];
  for (auto _ : State) {
    benchmark::DoNotOptimize(nv_sha1_digest(Data, sizeof Data, Digest));
    benchmark::ClobberMemory();
  }
}

void Modes(benchmark::internal::Benchmark* B) {
  B->ArgName("mode")->Arg(NV_MODE_ECB)->Arg(NV_MODE_CBC)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CppCipherBuffer1MiB)->Apply(Modes);
BENCHMARK(BM_CApiEncryptBuffer1MiB)->Apply(Modes);
BENCHMARK(BM_CApiGetMode);
BENCHMARK(BM_CApiSha1Digest64);

}  // namespace
