// Throughput of the modes over buffers, latency of the string format, and the stream path
// over a buffered file against the buffer path over memory on the same 64 MiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/memory_stream.h"

namespace {

using norvane::TCipherMode;
using norvane::TZavidizCipher;

const std::string kKey = "benchmark key, 24 chars.";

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

void ModeArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("mode");
  for (const TCipherMode m : {norvane::cmECB, norvane::cmCBC, norvane::cmCFB, norvane::cmOFB})
    b->Arg(m);
}

constexpr int32_t kMiB = 1 << 20;

void BM_CipherBuffer(benchmark::State& State) {
  TZavidizCipher z;
  Setup(z, State.range(0));
  std::vector<uint8_t> Data = RandomBytes(kMiB);
  for (auto _ : State) {
    benchmark::DoNotOptimize(z.CipherBuffer(Data.data(), kMiB, kKey));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kMiB);
}
BENCHMARK(BM_CipherBuffer)->Apply(ModeArgs);

void BM_DecipherBuffer(benchmark::State& State) {
  TZavidizCipher z;
  Setup(z, State.range(0));
  std::vector<uint8_t> Data = RandomBytes(kMiB);
  for (auto _ : State) {
    benchmark::DoNotOptimize(z.DecipherBuffer(Data.data(), kMiB, kKey));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kMiB);
}
BENCHMARK(BM_DecipherBuffer)->Apply(ModeArgs);

// A whole call, key schedule included, in CBC.
void BM_CipherString(benchmark::State& State) {
  TZavidizCipher z;
  Setup(z, norvane::cmCBC);
  const std::string Text(static_cast<size_t>(State.range(0)), 'x');
  for (auto _ : State) benchmark::DoNotOptimize(z.CipherString(Text, kKey));
}
BENCHMARK(BM_CipherString)->ArgName("bytes")->Arg(16)->Arg(1024);

void BM_DecipherString(benchmark::State& State) {
  TZavidizCipher z;
  Setup(z, norvane::cmCBC);
  const std::string Line =
      z.CipherString(std::string(static_cast<size_t>(State.range(0)), 'x'), kKey);
  for (auto _ : State) benchmark::DoNotOptimize(z.DecipherString(Line, kKey, false));
}
BENCHMARK(BM_DecipherString)->ArgName("bytes")->Arg(16)->Arg(1024);

// The same 64 MiB in ECB: in memory through CipherBuffer, and in a file under the system's
// temporary folder through CipherStream over a TFileStream (open, 8-byte steps, flush and
// close inside the timing). The ratio of the two times is the cost of the stream path.
constexpr int32_t kBig = 64 * kMiB;

void BM_CipherBuffer64MiB(benchmark::State& State) {
  TZavidizCipher z;
  Setup(z, State.range(0));
  std::vector<uint8_t> Data = RandomBytes(kBig);
  for (auto _ : State) {
    benchmark::DoNotOptimize(z.CipherBuffer(Data.data(), kBig, kKey));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kBig);
}
BENCHMARK(BM_CipherBuffer64MiB)
    ->Arg(norvane::cmECB)
    ->Arg(norvane::cmCBC)
    ->ArgName("mode")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CipherStream64MiBFile(benchmark::State& State) {
  const auto Path = std::filesystem::temp_directory_path() /
                    ("norvane-bench-" + std::to_string(std::random_device{}()));
  {
    const std::vector<uint8_t> Data = RandomBytes(kBig);
    norvane::TFileStream f(Path.string(), norvane::fmCreate);
    f.WriteBuffer(Data.data(), kBig);
  }
  TZavidizCipher z;
  Setup(z, State.range(0));
  for (auto _ : State) {
    norvane::TFileStream f(Path.string(), norvane::fmOpenReadWrite);
    // A chained mode appends the IV; keep every run on the same 64 MiB.
    if (f.Size() != kBig) f.SetSize(kBig);
    benchmark::DoNotOptimize(z.CipherStream(f, kKey));
    f.FlushBuffer();
  }
  State.SetBytesProcessed(State.iterations() * kBig);
  std::error_code Ignored;
  std::filesystem::remove(Path, Ignored);
}
BENCHMARK(BM_CipherStream64MiBFile)
    ->Arg(norvane::cmECB)
    ->Arg(norvane::cmCBC)
    ->ArgName("mode")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

// The stream path's own cost: the 8-byte read, step back, write pattern over the 64 MiB
// file with no cipher work, on a TFileStream and on a TMemoryStream.
template <class MakeStream>
void StepOver(benchmark::State& State, MakeStream&& Make) {
  for (auto _ : State) {
    auto s = Make();
    uint8_t b[8];
    for (int32_t i = 0; i < kBig / 8; ++i) {
      s->ReadBuffer(b, 8);
      b[0] ^= 1;
      s->Seek(-8, norvane::soCurrent);
      s->WriteBuffer(b, 8);
    }
  }
  State.SetBytesProcessed(State.iterations() * kBig);
}

void BM_StepsOnly64MiBFile(benchmark::State& State) {
  const auto Path = std::filesystem::temp_directory_path() /
                    ("norvane-bench-" + std::to_string(std::random_device{}()));
  {
    const std::vector<uint8_t> Data = RandomBytes(kBig);
    norvane::TFileStream f(Path.string(), norvane::fmCreate);
    f.WriteBuffer(Data.data(), kBig);
  }
  StepOver(State, [&] {
    return std::make_unique<norvane::TFileStream>(Path.string(), norvane::fmOpenReadWrite);
  });
  std::error_code Ignored;
  std::filesystem::remove(Path, Ignored);
}
BENCHMARK(BM_StepsOnly64MiBFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepsOnly64MiBMemory(benchmark::State& State) {
  const std::vector<uint8_t> Data = RandomBytes(kBig);
  norvane::TMemoryStream m;
  m.WriteBuffer(Data.data(), kBig);
  StepOver(State, [&] {
    m.SetPosition(0);
    return &m;
  });
}
BENCHMARK(BM_StepsOnly64MiBMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
