// The own cipher's fast paths against the straightforward reference paths, in one run:
// one block at a time (the latency that the serial modes pay), the chained kernel of the
// serial modes, a round, runs of independent blocks (ECB, and CBC and CFB deciphering) on
// each path, and SetStringKey. The cipher rows run over several random keys, whose mean
// Iterations sum each row reports (iter_sum; the mean over all keys is 24), and the clock
// row measures the core's clock in the same run, so that nanoseconds convert to cycles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "norvane/core/fast_sboxes.h"
#include "norvane/core/reference.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/host/cpu_paths.h"
#include "vesk_bench_keys.h"

namespace {

using norvane::TDataBlock;

// Reaches the protected round, multi-block and chained entry points.
class Cipher : public norvane::TVeskCipher {
 public:
  using TVeskCipher::DecipherBlocks;
  using TVeskCipher::DoRoundE;
  using TVeskCipher::EncipherBlocks;
  using TVeskCipher::EncipherChain;
  using TVeskCipher::TChaining;
  static constexpr TChaining kCBC = chCBCEncipher;
};

constexpr int kKeys = 10;

const std::vector<std::string>& Keys() {
  static const std::vector<std::string> Keys = norvane_bench::RandomVeskKeys(kKeys, 20261223);
  return Keys;
}

// One cipher per key, on the reference paths or not.
std::vector<std::unique_ptr<Cipher>> Ciphers(bool Reference) {
  std::vector<std::unique_ptr<Cipher>> c;
  for (const std::string& Key : Keys()) {
    c.push_back(std::make_unique<Cipher>());
    norvane::internal::UseReferencePaths(*c.back(), Reference);
    c.back()->SetStringKey(Key);
  }
  return c;
}

void ReportKeys(benchmark::State& State) {
  static const double Sum = norvane_bench::MeanIterationsSum(Keys());
  State.counters["iter_sum"] = Sum;
}

// The core's clock: four dependent additions per step take four cycles.
void BM_Clock(benchmark::State& State) {
  uint64_t x = 0;
  constexpr int64_t kSteps = 1 << 20;
  for (auto _ : State) {
    for (int64_t i = 0; i < kSteps; ++i) {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
      __asm__ volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
#else
      benchmark::DoNotOptimize(x += 4);
#endif
    }
  }
  // Items are cycles: items per second is the clock.
  State.SetItemsProcessed(State.iterations() * kSteps * 4);
}
BENCHMARK(BM_Clock)->Name("Clock/DependentAdds");

// The bound of the scalar lanes: reads of the two tables the rounds read (FMem and
// FMemTwice, 256 KiB together, more than an L1 data cache holds) at random indexes that no
// read depends on, as many in flight as the processor allows, each a load of the index
// from a small array in the L1 cache, the read, and an exclusive-or. Items are table reads;
// with the clock row, nanoseconds per item give cycles per read, and the rounds' 56 reads
// per block (seven per byte) turn that into the cycles per byte the scalar lanes cannot
// beat. The argument bounds the indexes: 65535 is the whole tables, 2047 a part that stays
// in the L1 cache, which shows what the loop itself costs.
void BM_IndependentReads(benchmark::State& State) {
  constexpr size_t kIndexes = 8192;
  std::vector<uint16_t> Index(kIndexes);
  std::mt19937 Rng(20270104);
  for (uint16_t& i : Index) i = static_cast<uint16_t>(Rng() & State.range(0));
  const uint16_t* const Tables[2] = {norvane::FMem, norvane::detail::FMemTwice};
  uint32_t Sum[8] = {};
  // Eight streams of indexes, one per sum, apart in memory: the compiler then keeps each
  // index load a plain scalar load instead of packing neighbours into a vector.
  constexpr size_t kStream = kIndexes / 8;
  for (auto _ : State) {
    for (size_t i = 0; i < kStream; ++i) {
      for (size_t j = 0; j < 8; ++j) Sum[j] ^= Tables[j & 1][Index[j * kStream + i]];
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(kIndexes));
}
BENCHMARK(BM_IndependentReads)->Name("Bound/IndependentTableReads")->Arg(0xFFFF)->Arg(0x7FF);

// Each block is the previous result, so this measures one block's latency.
template <bool Enciphering>
void BM_Block(benchmark::State& State) {
  const bool Reference = State.range(0) != 0;
  auto c = Ciphers(Reference);
  constexpr int kPerKey = 64;
  TDataBlock b{{1, 2, 3, 4}};
  for (auto _ : State) {
    for (auto& v : c) {
      for (int i = 0; i < kPerKey; ++i) b = Enciphering ? v->Encipher(b) : v->Decipher(b);
    }
    benchmark::DoNotOptimize(b);
  }
  State.SetItemsProcessed(State.iterations() * kKeys * kPerKey);
  State.SetBytesProcessed(State.iterations() * kKeys * kPerKey * 8);
  State.SetLabel(Reference ? "reference" : "fast");
  ReportKeys(State);
}
BENCHMARK_TEMPLATE(BM_Block, true)->Name("Vesk/Encipher")->ArgName("reference")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Block, false)->Name("Vesk/Decipher")->ArgName("reference")->Arg(0)->Arg(1);

// CBC enciphering of 64 KiB per key through the chained kernel (what the serial modes
// pay), against the reference rounds block by block.
void BM_Chain(benchmark::State& State) {
  const bool Reference = State.range(0) != 0;
  auto c = Ciphers(Reference);
  std::vector<uint8_t> Data(64 << 10);
  for (size_t i = 0; i < Data.size(); ++i) Data[i] = static_cast<uint8_t>(i * 131 + 7);
  TDataBlock Feedback{{1, 2, 3, 4}};
  for (auto _ : State) {
    for (auto& v : c)
      v->EncipherChain(Cipher::kCBC, Data.data(), Data.data(), Data.size() / 8, Feedback);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kKeys * static_cast<int64_t>(Data.size()));
  State.SetLabel(Reference ? "reference" : "fast");
  ReportKeys(State);
}
BENCHMARK(BM_Chain)->Name("Vesk/EncipherChain_CBC_64KiB")->ArgName("reference")->Arg(0)->Arg(1);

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

// 1 MiB of independent blocks in place, under each key in turn. Path 0: as the library
// chose; 1: the reference, block by block; 2: the scalar lanes, 3: the AVX2 gathers and 4:
// the AVX-512 gathers, forced through SetCpuPath (skipped where this build or processor
// cannot take them). The
// label names the path that ran.
template <bool Enciphering>
void BM_Run(benchmark::State& State) {
  const int64_t Path = State.range(0);
  static const char* const kForced[] = {nullptr, nullptr, "scalar-lanes", "avx2-gathers",
                                        "avx512-gathers"};
  if (!norvane::SetCpuPath(norvane::caVesk, kForced[Path])) {
    State.SkipWithError("this path is not available here");
    return;
  }
  auto c = Ciphers(Path == 1);
  std::vector<uint8_t> Data(1 << 20);
  for (size_t i = 0; i < Data.size(); ++i) Data[i] = static_cast<uint8_t>(i * 131 + 7);
  int64_t Blocks = 0;
  for (auto _ : State) {
    for (size_t k = 0; k < c.size(); ++k) {
      if (Enciphering) {
        c[k]->EncipherBlocks(Data.data(), Data.data(), Data.size() / 8);
      } else {
        c[k]->DecipherBlocks(Data.data(), Data.data(), Data.size() / 8);
      }
      Blocks += static_cast<int64_t>(Data.size() / 8);
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(Blocks);
  State.SetBytesProcessed(Blocks * 8);
  State.SetLabel(Path == 1 ? std::string("reference")
                           : std::string(Path == 0 ? "as chosen: " : "forced: ") +
                                 norvane::CpuPath(norvane::caVesk));
  norvane::SetCpuPath(norvane::caVesk, nullptr);
  ReportKeys(State);
}
BENCHMARK_TEMPLATE(BM_Run, true)
    ->Name("Vesk/EncipherBlocks_1MiB")
    ->ArgName("path")
    ->DenseRange(0, 4);
BENCHMARK_TEMPLATE(BM_Run, false)
    ->Name("Vesk/DecipherBlocks_1MiB")
    ->ArgName("path")
    ->DenseRange(0, 4);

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
