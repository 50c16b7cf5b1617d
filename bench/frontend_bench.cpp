// Throughput of the modes over buffers, latency of the string format with a repeated and a
// new key, and the stream path over a buffered file against the buffer path over memory on
// the same 256 MiB, with the peak resident memory of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NORVANE_BENCH_CLFLUSH 1
#endif

#include "norvane/core/reference.h"
#include "norvane/core/static_table.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/cpu_paths.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/memory_stream.h"
#include "vesk_bench_keys.h"

namespace {

using norvane::TCipherMode;
using norvane::TZavidizCipher;

const std::string kKey = "benchmark key, 24 chars.";

// The buffer rows take eight random keys in turn, one per call.
const std::vector<std::string>& BufferKeys() {
  static const std::vector<std::string> Keys = norvane_bench::RandomVeskKeys(8, 8);
  return Keys;
}

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 Rng(1);
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = static_cast<uint8_t>(Rng());
  return b;
}

void Setup(TZavidizCipher& z, int64_t Mode) {
  z.CipherMode = static_cast<TCipherMode>(Mode);
  z.InitVect = norvane::TDataBlock{{0x1234, 0x5678, 0x9ABC, 0xDEF0}};
}

// Path 0: the fast paths as the library chose them; 1: the reference cipher (round by round,
// block by block); 2: the scalar lanes, 3: the AVX2 and 4: the AVX-512 gathers, forced
// through SetCpuPath.
void ModeArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"mode", "path"});
  for (const TCipherMode m : {norvane::cmECB, norvane::cmCBC, norvane::cmCFB, norvane::cmOFB}) {
    for (const int64_t Path : {0, 1, 2, 3, 4}) b->Args({m, Path});
  }
}

// False (and the row skipped) where this build or processor cannot take the path.
bool SetPath(benchmark::State& State, TZavidizCipher& z, int64_t Path) {
  static const char* const kForced[] = {nullptr, nullptr, "scalar-lanes", "avx2-gathers",
                                        "avx512-gathers"};
  norvane::internal::UseReferencePaths(z, Path == 1);
  if (!norvane::SetCpuPath(norvane::caVesk, kForced[Path])) {
    State.SkipWithError("this path is not available here");
    return false;
  }
  State.SetLabel(Path == 1 ? std::string("reference") : norvane::CpuPath(norvane::caVesk));
  return true;
}

constexpr int32_t kMiB = 1 << 20;

template <bool Enciphering>
void BM_Buffer(benchmark::State& State) {
  TZavidizCipher z;
  Setup(z, State.range(0));
  if (!SetPath(State, z, State.range(1))) return;
  std::vector<uint8_t> Data = RandomBytes(kMiB);
  const std::vector<std::string>& Keys = BufferKeys();
  size_t Turn = 0;
  for (auto _ : State) {
    const std::string& Key = Keys[Turn++ % Keys.size()];
    benchmark::DoNotOptimize(Enciphering ? z.CipherBuffer(Data.data(), kMiB, Key)
                                         : z.DecipherBuffer(Data.data(), kMiB, Key));
    benchmark::ClobberMemory();
  }
  norvane::SetCpuPath(norvane::caVesk, nullptr);
  State.SetBytesProcessed(State.iterations() * kMiB);
  State.counters["iter_sum"] = norvane_bench::MeanIterationsSum(BufferKeys());
}
BENCHMARK_TEMPLATE(BM_Buffer, true)->Name("BM_CipherBuffer")->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_Buffer, false)->Name("BM_DecipherBuffer")->Apply(ModeArgs);

// A whole call, key schedule included. The key is the same every time (the schedule
// remembers it) or a new one every time (one character counts up, so no key repeats within
// 2^24 calls); the ratio of the two is what remembering the key saves.
std::string NextKey(std::string Key, uint32_t i) {
  Key[0] = static_cast<char>(i);
  Key[1] = static_cast<char>(i >> 8);
  Key[2] = static_cast<char>(i >> 16);
  return Key;
}

void StringArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"mode", "bytes", "keylen", "newkey"});
  for (const int64_t Mode : {norvane::cmECB, norvane::cmCBC}) {
    for (const int64_t Bytes : {16, 1024}) {
      for (const int64_t KeyLen : {6, 24, 48}) {
        if (Bytes != 16 && KeyLen != 24) continue;
        for (const int64_t NewKey : {0, 1}) b->Args({Mode, Bytes, KeyLen, NewKey});
      }
    }
  }
}

// The string rows run over eight random keys of the row's length, each with a cipher of its
// own taken in turn, so that a repeated key stays repeated for its cipher.
constexpr size_t kStringKeys = 8;

struct TStringCiphers {
  std::vector<std::string> Keys;
  std::vector<std::unique_ptr<TZavidizCipher>> Ciphers;

  TStringCiphers(int64_t Mode, int64_t KeyLength)
      : Keys(norvane_bench::RandomVeskKeys(kStringKeys, 24, static_cast<size_t>(KeyLength))) {
    for (size_t i = 0; i < kStringKeys; ++i) {
      Ciphers.push_back(std::make_unique<TZavidizCipher>());
      Setup(*Ciphers.back(), Mode);
    }
  }
};

void BM_CipherString(benchmark::State& State) {
  TStringCiphers s(State.range(0), State.range(2));
  const std::string Text(static_cast<size_t>(State.range(1)), 'x');
  const bool NewKey = State.range(3) != 0;
  uint32_t i = 0;
  for (auto _ : State) {
    const size_t k = i++ % kStringKeys;
    benchmark::DoNotOptimize(
        s.Ciphers[k]->CipherString(Text, NewKey ? NextKey(s.Keys[k], i) : s.Keys[k]));
  }
  State.counters["iter_sum"] = norvane_bench::MeanIterationsSum(s.Keys);
}
BENCHMARK(BM_CipherString)->Apply(StringArgs);

// Evicts the static table from every cache level (on x86; elsewhere nothing is evicted and
// the row is the warm one).
void EvictTable() {
#if defined(NORVANE_BENCH_CLFLUSH)
  const char* p = reinterpret_cast<const char*>(norvane::FMem);
  for (size_t i = 0; i < sizeof norvane::FMem; i += 64) _mm_clflush(p + i);
  _mm_mfence();
#endif
}

// CipherString with the same key every time, once with the table warm in the caches as in
// BM_CipherString, once with the whole table evicted before each call (the first call of
// a caller that did other work in between). Timed by hand around the call alone.
void BM_CipherStringCache(benchmark::State& State) {
  TStringCiphers s(State.range(0), 24);
  const std::string Text(static_cast<size_t>(State.range(1)), 'x');
  const bool Cold = State.range(2) != 0;
  size_t i = 0;
  for (auto _ : State) {
    const size_t k = i++ % kStringKeys;
    if (Cold) EvictTable();
    const auto Start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.Ciphers[k]->CipherString(Text, s.Keys[k]));
    State.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  State.SetLabel(Cold ? "table out of cache" : "table warm");
  State.counters["iter_sum"] = norvane_bench::MeanIterationsSum(s.Keys);
}
BENCHMARK(BM_CipherStringCache)
    ->ArgNames({"mode", "bytes", "cold"})
    ->ArgsProduct({{norvane::cmECB, norvane::cmCBC}, {16, 1024}, {0, 1}})
    ->UseManualTime();

void BM_DecipherString(benchmark::State& State) {
  TStringCiphers s(State.range(0), State.range(2));
  std::vector<std::string> Lines;
  for (size_t k = 0; k < kStringKeys; ++k) {
    Lines.push_back(s.Ciphers[k]->CipherString(
        std::string(static_cast<size_t>(State.range(1)), 'x'), s.Keys[k]));
  }
  const bool NewKey = State.range(3) != 0;
  uint32_t i = 0;
  for (auto _ : State) {
    const size_t k = i++ % kStringKeys;
    // A new key deciphers to other bytes, at the same cost.
    benchmark::DoNotOptimize(
        s.Ciphers[k]->DecipherString(Lines[k], NewKey ? NextKey(s.Keys[k], i) : s.Keys[k], false));
  }
  State.counters["iter_sum"] = norvane_bench::MeanIterationsSum(s.Keys);
}
BENCHMARK(BM_DecipherString)->Apply(StringArgs);

// The same 256 MiB: in memory through CipherBuffer and DecipherBuffer, and in a file under
// the system's temporary folder through CipherStream and DecipherStream over a TFileStream
// (open, the whole run, flush and close inside the timing). The ratio of the two times is
// the cost of the stream path. Each row reports the peak resident memory of the process
// while it ran (Linux: the high-water mark is reset before the row and read after it).
constexpr int64_t kBigMiB = 256;
constexpr int64_t kBig = kBigMiB * kMiB;

void FillRandom(uint8_t* p, size_t n, uint64_t Seed) {
  for (size_t i = 0; i < n; ++i) {
    Seed ^= Seed << 13;
    Seed ^= Seed >> 7;
    Seed ^= Seed << 17;
    p[i] = static_cast<uint8_t>(Seed >> 24);
  }
}

void ResetPeakMemory() {
#if defined(__linux__)
  std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

// The peak resident memory since ResetPeakMemory, in MiB (0 where it cannot be read).
double PeakMemoryMiB() {
#if defined(__linux__)
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmHWM:", 0) == 0) return std::stod(Line.substr(6)) / 1024.0;
  }
#endif
  return 0;
}

template <bool Enciphering>
void BM_Buffer256MiB(benchmark::State& State) {
  TZavidizCipher z;
  Setup(z, State.range(0));
  ResetPeakMemory();
  std::vector<uint8_t> Data(static_cast<size_t>(kBig));
  FillRandom(Data.data(), Data.size(), 1);
  for (auto _ : State) {
    benchmark::DoNotOptimize(Enciphering
                                 ? z.CipherBuffer(Data.data(), static_cast<int32_t>(kBig), kKey)
                                 : z.DecipherBuffer(Data.data(), static_cast<int32_t>(kBig), kKey));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kBig);
  State.counters["peak_rss_MiB"] = PeakMemoryMiB();
}

template <bool Enciphering>
void BM_Stream256MiBFile(benchmark::State& State) {
  const auto Path = std::filesystem::temp_directory_path() /
                    ("norvane-bench-" + std::to_string(std::random_device{}()));
  const bool Chained = State.range(0) != norvane::cmECB;
  // Deciphering in a chained mode takes the IV from the end: the file holds 8 bytes more.
  const int64_t FileSize = kBig + (!Enciphering && Chained ? 8 : 0);
  {
    std::vector<uint8_t> Chunk(kMiB);
    norvane::TFileStream f(Path.string(), norvane::fmCreate);
    for (int64_t i = 0; i < FileSize; i += kMiB) {
      FillRandom(Chunk.data(), Chunk.size(), static_cast<uint64_t>(i) + 1);
      f.WriteBuffer(Chunk.data(), static_cast<int32_t>(std::min<int64_t>(kMiB, FileSize - i)));
    }
  }
  TZavidizCipher z;
  Setup(z, State.range(0));
  ResetPeakMemory();
  for (auto _ : State) {
    norvane::TFileStream f(Path.string(), norvane::fmOpenReadWrite);
    // A chained mode appends the IV or cuts it off; keep every run on the same bytes.
    if (f.Size() != FileSize) f.SetSize(FileSize);
    benchmark::DoNotOptimize(Enciphering ? z.CipherStream(f, kKey) : z.DecipherStream(f, kKey));
    f.FlushBuffer();
  }
  State.SetBytesProcessed(State.iterations() * kBig);
  State.counters["peak_rss_MiB"] = PeakMemoryMiB();
  std::error_code Ignored;
  std::filesystem::remove(Path, Ignored);
}

void BigArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("mode")->Arg(norvane::cmECB)->Arg(norvane::cmCBC);
  b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_TEMPLATE(BM_Buffer256MiB, true)->Name("BM_CipherBuffer256MiB")->Apply(BigArgs);
BENCHMARK_TEMPLATE(BM_Stream256MiBFile, true)->Name("BM_CipherStream256MiBFile")->Apply(BigArgs);
BENCHMARK_TEMPLATE(BM_Buffer256MiB, false)->Name("BM_DecipherBuffer256MiB")->Apply(BigArgs);
BENCHMARK_TEMPLATE(BM_Stream256MiBFile, false)->Name("BM_DecipherStream256MiBFile")->Apply(BigArgs);

// The ordinary stream path's own cost (what the front end does for a caller's own stream
// type): the 8-byte read, step back, write pattern with no cipher work, over 64 MiB, on a
// TFileStream and on a TMemoryStream.
constexpr int32_t kSteps = 64 * kMiB;

template <class MakeStream>
void StepOver(benchmark::State& State, MakeStream&& Make) {
  for (auto _ : State) {
    auto s = Make();
    uint8_t b[8];
    for (int32_t i = 0; i < kSteps / 8; ++i) {
      s->ReadBuffer(b, 8);
      b[0] ^= 1;
      s->Seek(-8, norvane::soCurrent);
      s->WriteBuffer(b, 8);
    }
  }
  State.SetBytesProcessed(State.iterations() * kSteps);
}

void BM_StepsOnly64MiBFile(benchmark::State& State) {
  const auto Path = std::filesystem::temp_directory_path() /
                    ("norvane-bench-" + std::to_string(std::random_device{}()));
  {
    std::vector<uint8_t> Data(kSteps);
    FillRandom(Data.data(), Data.size(), 2);
    norvane::TFileStream f(Path.string(), norvane::fmCreate);
    f.WriteBuffer(Data.data(), kSteps);
  }
  StepOver(State, [&] {
    return std::make_unique<norvane::TFileStream>(Path.string(), norvane::fmOpenReadWrite);
  });
  std::error_code Ignored;
  std::filesystem::remove(Path, Ignored);
}
BENCHMARK(BM_StepsOnly64MiBFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepsOnly64MiBMemory(benchmark::State& State) {
  std::vector<uint8_t> Data(kSteps);
  FillRandom(Data.data(), Data.size(), 3);
  norvane::TMemoryStream m;
  m.WriteBuffer(Data.data(), kSteps);
  StepOver(State, [&] {
    m.SetPosition(0);
    return &m;
  });
}
BENCHMARK(BM_StepsOnly64MiBMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
