// The tool's overhead over the library's buffer operations: a whole `norvane encrypt` (or
// `decrypt`) of a 64 MiB file on one thread (-j 1), started as a process and timed from
// start to exit, beside CipherBuffer (DecipherBuffer) over the same 64 MiB in memory. The
// file is in the page cache; the output goes to /dev/null (written directly, no sync), so
// the rows compare the cipher work plus what the tool adds: reading, the codec, writing,
// the process. The BM_LibraryProcess rows make the buffer call in a process of its own
// that reads the file into memory first: whole processes on both sides.
// BM_ToolDecryptCbc1GiB/N deciphers a 1 GiB CBC file with -j N, for the
// speed-up of one large file on several cores.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "norvane/core/data_block.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "program_run.h"

namespace {

using norvane::TCipherMode;

constexpr int32_t kSize = 64 * 1024 * 1024;
const char kKey[] = "tool-bench-key";

const char* ModeName(TCipherMode Mode) {
  switch (Mode) {
    case norvane::cmECB:
      return "ecb";
    case norvane::cmCFB:
      return "cfb";
    case norvane::cmOFB:
      return "ofb";
    default:
      return "cbc";
  }
}

std::string WorkFile(const std::string& Name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/norvane-tool-bench-" +
         std::to_string(getpid()) + "-" + Name;
}

std::vector<uint8_t> Plain() {
  std::vector<uint8_t> data(kSize);
  uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return data;
}

// Runs Program with Args and NORVANE_KEY set; the seconds from start to exit, or -1 when
// it failed.
double RunProgram(std::string Program, std::vector<std::string> Args) {
  return norvane::bench::RunProgramSeconds(std::move(Program), std::move(Args), kKey);
}

double RunTool(std::vector<std::string> Args) {
  return RunProgram(NORVANE_TOOL_PATH, std::move(Args));
}

void ModeArgs(benchmark::internal::Benchmark* B) {
  for (int m : {norvane::cmCBC, norvane::cmECB, norvane::cmCFB, norvane::cmOFB}) B->Arg(m);
  B->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

template <bool Enciphering>
void BM_Library(benchmark::State& State) {
  auto mode = static_cast<TCipherMode>(State.range(0));
  std::vector<uint8_t> data = Plain();
  // CipherBuffer enciphers whole blocks and, in the chained modes, stores the IV in the last.
  norvane::TZavidizCipher z;
  z.CipherMode = mode;
  const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  z.InitVect = norvane::LoadDataBlock(iv);
  for (auto _ : State) {
    auto start = std::chrono::steady_clock::now();
    auto r = Enciphering ? z.CipherBuffer(data.data(), kSize, kKey)
                         : z.DecipherBuffer(data.data(), kSize, kKey);
    benchmark::DoNotOptimize(r);
    State.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  State.SetBytesProcessed(State.iterations() * kSize);
  State.SetLabel(ModeName(mode));
}

// Process: the library's buffer call as a process of its own (tool_buffer_call), which
// reads the same file first; otherwise the tool.
template <bool Enciphering, bool Process = false>
void BM_Tool(benchmark::State& State) {
  auto mode = static_cast<TCipherMode>(State.range(0));
  const std::string plain = WorkFile("plain"), enciphered = WorkFile("enc");
  {
    std::vector<uint8_t> data = Plain();
    std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), kSize);
  }
  if (RunTool({"encrypt", "-q", "--mode", ModeName(mode), "-o", enciphered, plain}) < 0) {
    State.SkipWithError("the tool failed");
    return;
  }
  for (auto _ : State) {
    double seconds;
    if (Process) {
      const std::string ordinal = std::to_string(static_cast<int>(mode));
      seconds =
          Enciphering
              ? RunProgram(NORVANE_BUFFER_CALL_PATH, {"enc", ordinal, plain, "0"})
              : RunProgram(NORVANE_BUFFER_CALL_PATH,
                           {"dec", ordinal, enciphered, std::to_string(norvane::FormHeaderSize)});
    } else {
      seconds = Enciphering ? RunTool({"encrypt", "-q", "-j", "1", "--mode", ModeName(mode), "-o",
                                       "/dev/null", plain})
                            : RunTool({"decrypt", "-q", "-j", "1", "-o", "/dev/null", enciphered});
    }
    if (seconds < 0) {
      State.SkipWithError("the tool failed");
      break;
    }
    State.SetIterationTime(seconds);
  }
  std::remove(plain.c_str());
  std::remove(enciphered.c_str());
  State.SetBytesProcessed(State.iterations() * kSize);
  State.SetLabel(ModeName(mode));
}

// A 1 GiB CBC byte form whose text is a whole number of blocks (no fill, so any data
// deciphers): the library's writer gives the header and the first block, random bytes
// stand for the rest of the data, the IV follows.
bool WriteLargeCbcForm(const std::string& Path, uint64_t Size) {
  const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  norvane::TByteFormWriter writer(kKey, norvane::cmCBC, norvane::LoadDataBlock(iv), Size);
  std::vector<uint8_t> block(8, 0x5a), out(norvane::TByteFormWriter::UpdateBound(8));
  std::ofstream file(Path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()),
             static_cast<std::streamsize>(writer.Update(block.data(), 8, out.data())));
  std::vector<uint8_t> chunk = Plain();
  for (uint64_t done = 8; done < Size;) {
    const uint64_t n = std::min<uint64_t>(chunk.size(), Size - done);
    file.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
    done += n;
  }
  file.write(reinterpret_cast<const char*>(iv), sizeof iv);
  return static_cast<bool>(file);
}

void BM_ToolDecryptCbc1GiB(benchmark::State& State) {
  constexpr uint64_t kLarge = uint64_t{1} << 30;
  static const std::string enciphered = WorkFile("large-cbc");
  static const bool written = WriteLargeCbcForm(enciphered, kLarge);
  if (!written) {
    State.SkipWithError("cannot write the 1 GiB file");
    return;
  }
  const std::string jobs = std::to_string(State.range(0));
  RunTool({"decrypt", "-q", "-j", jobs, "-o", "/dev/null", enciphered});  // into the page cache
  for (auto _ : State) {
    double seconds = RunTool({"decrypt", "-q", "-j", jobs, "-o", "/dev/null", enciphered});
    if (seconds < 0) {
      State.SkipWithError("the tool failed");
      break;
    }
    State.SetIterationTime(seconds);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kLarge));
  State.SetLabel("cbc -j " + jobs);
  if (State.range(0) == 8) std::remove(enciphered.c_str());
}

BENCHMARK_TEMPLATE(BM_Library, true)->Name("BM_LibraryCipherBuffer64MiB")->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_Tool, true)->Name("BM_ToolEncrypt64MiB")->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_Library, false)->Name("BM_LibraryDecipherBuffer64MiB")->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_Tool, false)->Name("BM_ToolDecrypt64MiB")->Apply(ModeArgs);
// The buffer calls again, each in a process that reads the file first, like the tool.
BENCHMARK_TEMPLATE(BM_Tool, true, true)
    ->Name("BM_LibraryProcessCipherBuffer64MiB")
    ->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_Tool, false, true)
    ->Name("BM_LibraryProcessDecipherBuffer64MiB")
    ->Apply(ModeArgs);
// The file is removed after the last row (8 jobs).
BENCHMARK(BM_ToolDecryptCbc1GiB)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
