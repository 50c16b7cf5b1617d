// The own cipher's fast paths against the straightforward reference paths, in one run:
// one block at a time (the latency that the serial modes pay), a round, 1 MiB of
// independent blocks (ECB, and CBC and CFB deciphering), and SetStringKey.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "norvane/core/reference.h"
#include "norvane/core/vesk_cipher.h"

namespace {

using norvane::TDataBlock;

// Reaches the protected round and multi-block entry points.
class Cipher : public norvane::TVeskCipher {
 public:
  using TVeskCipher::DecipherBlocks;
  using TVeskCipher::DoRoundE;
  using TVeskCipher::EncipherBlocks;
};

constexpr const char* kKey = "a benchmark key of 24 ch";

// Each block is the previous result, so this measures one block's latency.
template <bool Enciphering>
void BM_Block(benchmark::State& State) {
  const bool Reference = State.range(0) != 0;
  Cipher c;
  norvane::internal::UseReferencePaths(c, Reference);
  c.SetStringKey(kKey);
  TDataBlock b{{1, 2, 3, 4}};
  for (auto _ : State) {
    b = Enciphering ? c.Encipher(b) : c.Decipher(b);
    benchmark::DoNotOptimize(b);
  }
  State.SetItemsProcessed(State.iterations());
  State.SetBytesProcessed(State.iterations() * 8);
  State.SetLabel(Reference ? "reference" : "fast");
}
BENCHMARK_TEMPLATE(BM_Block, true)->Name("Vesk/Encipher")->ArgName("reference")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Block, false)->Name("Vesk/Decipher")->ArgName("reference")->Arg(0)->Arg(1);

void BM_DoRoundE(benchmark::State& State) {
  const bool Reference = State.range(0) != 0;
  Cipher c;
  norvane::internal::UseReferencePaths(c, Reference);
  c.RoundKey->SetKey(0x9A5C3E);
  c.RoundKey->Multiplier += 1;
  TDataBlock b{{1, 2, 3, 4}};
  for (auto _ : State) {
    b = c.DoRoundE(b);
    benchmark::DoNotOptimize(b);
  }
  State.SetItemsProcessed(State.iterations());
  State.SetLabel(Reference ? "reference" : "fast");
}
BENCHMARK(BM_DoRoundE)->Name("Vesk/DoRoundE")->ArgName("reference")->Arg(0)->Arg(1);

// 1 MiB of independent blocks in place. Path 0: the fast path as the machine chooses it
// (AVX2 gathers where the processor has them, eight blocks per vector); 1: the reference,
// block by block; 2: the fast path kept to the scalar lanes (eight blocks side by side).
template <bool Enciphering>
void BM_Run(benchmark::State& State) {
  const int64_t Path = State.range(0);
  Cipher c;
  norvane::internal::UseReferencePaths(c, Path == 1);
  norvane::internal::ForceScalarBlocks(c, Path == 2);
  c.SetStringKey(kKey);
  std::vector<uint8_t> Data(1 << 20);
  for (size_t i = 0; i < Data.size(); ++i) Data[i] = static_cast<uint8_t>(i * 131 + 7);
  for (auto _ : State) {
    if (Enciphering) {
      c.EncipherBlocks(Data.data(), Data.data(), Data.size() / 8);
    } else {
      c.DecipherBlocks(Data.data(), Data.data(), Data.size() / 8);
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Data.size() / 8));
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Data.size()));
  State.SetLabel(Path == 1   ? "reference"
                 : Path == 2 ? "scalar lanes"
                             : (norvane::internal::HaveWideBlocks() ? "AVX2" : "scalar lanes"));
}
BENCHMARK_TEMPLATE(BM_Run, true)
    ->Name("Vesk/EncipherBlocks_1MiB")
    ->ArgName("path")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2);
BENCHMARK_TEMPLATE(BM_Run, false)
    ->Name("Vesk/DecipherBlocks_1MiB")
    ->ArgName("path")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2);

// SetStringKey of a key of range(0) characters. Mode 0: the fast schedule on a new key each
// time (two keys taken in turn, so nothing is remembered); 1: the reference schedule;
// 2: the same key again, as the front end sets it on every call.
void BM_SetStringKey(benchmark::State& State) {
  const size_t Length = static_cast<size_t>(State.range(0));
  const int64_t Mode = State.range(1);
  Cipher c;
  norvane::internal::UseReferencePaths(c, Mode == 1);
  std::string Keys[2] = {std::string(Length, 'k'), std::string(Length, 'k')};
  for (size_t i = 0; i < Length; ++i) {
    Keys[0][i] = static_cast<char>('A' + (i * 7) % 26);
    Keys[1][i] = static_cast<char>('a' + (i * 11) % 26);
  }
  size_t Turn = 0;
  for (auto _ : State) {
    c.SetStringKey(Keys[Turn]);
    if (Mode != 2) Turn ^= 1;
    benchmark::DoNotOptimize(c.KeySchedule->SubKeys);
  }
  State.SetItemsProcessed(State.iterations());
  State.SetLabel(Mode == 0 ? "fast" : Mode == 1 ? "reference" : "fast, same key");
}
BENCHMARK(BM_SetStringKey)
    ->Name("Vesk/SetStringKey")
    ->ArgNames({"chars", "mode"})
    ->ArgsProduct({{6, 24, 48}, {0, 1, 2}});

}  // namespace
