// The export of a legacy file to age, against the legacy decipher alone. In memory (256 MiB,
// no I/O): the front end's streaming reader (TByteFormReader) over a byte form; the same
// reader feeding the age writer (norvane_age: ChaCha20-Poly1305 of libcrypto, output
// discarded); the age writer alone over the plain text. As whole processes over a 1 GiB
// file in the page cache, output to /dev/null: `norvane decrypt` and `norvane export-age`.
// The export should run at the speed of the legacy decipher: the age side is several times
// faster than the legacy cipher.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "norvane/age/norvane_age.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_codec.h"
#include "program_run.h"

namespace {

constexpr size_t kMemorySize = 256u << 20;
constexpr size_t kFileSize = 1024u << 20;
constexpr size_t kPiece = 64 * 1024;
const char kKey[] = "export-bench-key";
// A recipient of the format's documentation; nobody needs to read these files.
const char kRecipient[] = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";

std::vector<uint8_t> Plain(size_t Size) {
  std::vector<uint8_t> data(Size);
  uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return data;
}

std::vector<uint8_t> ByteForm(const std::vector<uint8_t>& Text, norvane::TCipherMode Mode) {
  const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  norvane::TByteFormWriter writer(kKey, Mode, norvane::LoadDataBlock(iv), Text.size());
  std::vector<uint8_t> out(writer.Size());
  size_t at = 0;
  for (size_t i = 0; i < Text.size(); i += kPiece) {
    size_t n = Text.size() - i < kPiece ? Text.size() - i : kPiece;
    at += writer.Update(Text.data() + i, n, out.data() + at);
  }
  at += writer.Finish(out.data() + at);
  out.resize(at);
  return out;
}

int Discard(void*, const uint8_t*, size_t) {
  return 0;
}

// An age writer for kRecipient, started, output discarded.
nv_age_writer* StartedWriter() {
  nv_age_writer* w = nullptr;
  if (nv_age_writer_create(&w) != NV_AGE_OK ||
      nv_age_writer_add_recipient(w, kRecipient, sizeof kRecipient - 1) != NV_AGE_OK ||
      nv_age_writer_start(w, Discard, nullptr) != NV_AGE_OK) {
    nv_age_writer_destroy(w);
    return nullptr;
  }
  return w;
}

// The byte form through the streaming reader; each piece of text to Sink.
template <class TSink>
bool Decipher(const std::vector<uint8_t>& Form, TSink&& Sink) {
  norvane::TByteFormReader reader(kKey);
  reader.SetInputSize(Form.size());
  std::vector<uint8_t> text(norvane::TByteFormReader::UpdateBound(kPiece));
  reader.Update(Form.data(), norvane::FormHeaderSize, text.data());
  if (reader.NeedsIv()) reader.SetInitVect(Form.data() + reader.IvOffset());
  for (size_t at = norvane::FormHeaderSize; at < Form.size(); at += kPiece) {
    size_t n = Form.size() - at < kPiece ? Form.size() - at : kPiece;
    size_t made = reader.Update(Form.data() + at, n, text.data());
    if (!Sink(text.data(), made)) return false;
  }
  reader.Finish();
  return true;
}

void BM_LegacyDecipher(benchmark::State& State) {
  auto mode = static_cast<norvane::TCipherMode>(State.range(0));
  const std::vector<uint8_t> form = ByteForm(Plain(kMemorySize), mode);
  for (auto _ : State) {
    uint64_t sum = 0;
    Decipher(form, [&sum](const uint8_t* Data, size_t Count) {
      if (Count > 0) sum += Data[Count - 1];
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * kMemorySize));
  State.SetLabel(norvane::ModeName(mode));
}

void BM_ExportToAge(benchmark::State& State) {
  auto mode = static_cast<norvane::TCipherMode>(State.range(0));
  const std::vector<uint8_t> form = ByteForm(Plain(kMemorySize), mode);
  for (auto _ : State) {
    nv_age_writer* w = StartedWriter();
    bool ok = w != nullptr && Decipher(form, [w](const uint8_t* Data, size_t Count) {
                return nv_age_writer_write(w, Data, Count) == NV_AGE_OK;
              });
    ok = ok && nv_age_writer_finish(w) == NV_AGE_OK;
    nv_age_writer_destroy(w);
    if (!ok) {
      State.SkipWithError(nv_age_last_error_message());
      break;
    }
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * kMemorySize));
  State.SetLabel(norvane::ModeName(mode));
}

void BM_AgeWriterAlone(benchmark::State& State) {
  const std::vector<uint8_t> text = Plain(kMemorySize);
  for (auto _ : State) {
    nv_age_writer* w = StartedWriter();
    bool ok = w != nullptr;
    for (size_t at = 0; ok && at < text.size(); at += kPiece) {
      ok = nv_age_writer_write(w, text.data() + at, kPiece) == NV_AGE_OK;
    }
    ok = ok && nv_age_writer_finish(w) == NV_AGE_OK;
    nv_age_writer_destroy(w);
    if (!ok) {
      State.SkipWithError(nv_age_last_error_message());
      break;
    }
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * kMemorySize));
}

BENCHMARK(BM_LegacyDecipher)
    ->Arg(norvane::cmCBC)
    ->Arg(norvane::cmOFB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportToAge)->Arg(norvane::cmCBC)->Arg(norvane::cmOFB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgeWriterAlone)->Unit(benchmark::kMillisecond);

#ifdef NORVANE_TOOL_PATH

std::string WorkFile(const std::string& Name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/norvane-export-bench-" +
         std::to_string(getpid()) + "-" + Name;
}

// A byte form of kFileSize bytes of text in Path, written piece by piece.
bool WriteByteFormFile(const std::string& Path, norvane::TCipherMode Mode) {
  const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  norvane::TByteFormWriter writer(kKey, Mode, norvane::LoadDataBlock(iv), kFileSize);
  std::ofstream file(Path, std::ios::binary);
  const std::vector<uint8_t> piece = Plain(kPiece);
  std::vector<uint8_t> out(norvane::TByteFormWriter::UpdateBound(kPiece));
  for (size_t at = 0; at < kFileSize; at += kPiece) {
    size_t n = writer.Update(piece.data(), kPiece, out.data());
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(n));
  }
  size_t n = writer.Finish(out.data());
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(n));
  return file.good();
}

// Runs the tool with Args and NORVANE_KEY set; the seconds from start to exit, -1 on failure.
double RunTool(std::vector<std::string> Args) {
  return norvane::bench::RunProgramSeconds(NORVANE_TOOL_PATH, std::move(Args), kKey);
}

// The 1 GiB byte forms, written once per mode for every row and repetition, removed at exit.
struct TFormFiles {
  std::string Path[4];
  ~TFormFiles() {
    for (const std::string& p : Path) {
      if (!p.empty()) std::remove(p.c_str());
    }
  }
};

const std::string* FormFile(norvane::TCipherMode Mode) {
  static TFormFiles files;
  std::string& path = files.Path[Mode & 3];
  if (path.empty()) {
    path = WorkFile(std::string("form-") + norvane::ModeName(Mode));
    if (!WriteByteFormFile(path, Mode)) return nullptr;
  }
  return &path;
}

// Export (true) or decrypt (false) of a 1 GiB byte form, as whole processes.
template <bool Export>
void BM_Tool(benchmark::State& State) {
  auto mode = static_cast<norvane::TCipherMode>(State.range(0));
  const std::string* file = FormFile(mode);
  if (file == nullptr) {
    State.SkipWithError("the byte form could not be written");
    return;
  }
  const std::string& form = *file;
  for (auto _ : State) {
    double seconds = Export
                         ? RunTool({"export-age", "-q", "-r", kRecipient, "-o", "/dev/null", form})
                         : RunTool({"decrypt", "-q", "-o", "/dev/null", form});
    if (seconds < 0) {
      State.SkipWithError("the tool failed");
      break;
    }
    State.SetIterationTime(seconds);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * kFileSize));
  State.SetLabel(norvane::ModeName(mode));
}

void ToolArgs(benchmark::internal::Benchmark* B) {
  B->Arg(norvane::cmCBC)->Arg(norvane::cmOFB);
  B->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}
BENCHMARK_TEMPLATE(BM_Tool, false)->Name("BM_ToolDecrypt1GiB")->Apply(ToolArgs);
BENCHMARK_TEMPLATE(BM_Tool, true)->Name("BM_ToolExportAge1GiB")->Apply(ToolArgs);

#endif

}  // namespace
