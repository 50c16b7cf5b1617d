#include "commands/block_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/exit_status.h"
#include "io/input.h"
#include "io/output.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "terminal/progress.h"
#include "terminal/secret.h"

namespace norvane::tool {
namespace {

// All pieces in flight together take at most this much memory.
constexpr size_t kBudget = 4 * 1024 * 1024;
constexpr size_t kMinPiece = 64 * 1024;
constexpr size_t kMaxPiece = 1024 * 1024;

// At most this many threads: beyond it the pieces would have to shrink below kMinPiece, or
// the memory grow.
constexpr unsigned kMaxJobs = 32;

unsigned Threads(unsigned Jobs) {
  return std::clamp(Jobs, 1u, kMaxJobs);
}

size_t PieceSize(unsigned Jobs) {
  size_t piece = kBudget / (2 * static_cast<size_t>(Jobs));
  piece = std::clamp(piece, kMinPiece, kMaxPiece);
  return piece / FormBlockSize * FormBlockSize;
}

// Runs Work(piece, buffer) for pieces 0 .. Count - 1 on Jobs threads (thread w takes the
// pieces w, w + Jobs, ...), two buffers of Capacity bytes per thread, and hands each result
// to Emit(piece, buffer, size) on the calling thread, in order. A piece's buffer is reused
// only once Emit is done with it. The first exception of a thread or of Emit stops the rest
// and leaves on the calling thread.
class PieceRunner {
 public:
  using WorkFn = std::function<size_t(int64_t Piece, uint8_t* Buffer)>;
  using EmitFn = std::function<void(int64_t Piece, const uint8_t* Buffer, size_t Size)>;

  PieceRunner(int64_t Count, unsigned Jobs, size_t Capacity, WorkFn Work)
      : FCount(Count), FJobs(Jobs), FWork(std::move(Work)), FSlots(2 * static_cast<size_t>(Jobs)) {
    for (Slot& slot : FSlots) slot.Bytes.resize(Capacity);
    for (unsigned w = 0; w < Jobs; ++w) FThreads.emplace_back([this, w] { Worker(w); });
  }

  ~PieceRunner() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    for (std::thread& t : FThreads) t.join();
    for (Slot& slot : FSlots) WipeBytes(slot.Bytes.data(), slot.Bytes.size());
  }

  PieceRunner(const PieceRunner&) = delete;
  PieceRunner& operator=(const PieceRunner&) = delete;

  void Run(const EmitFn& Emit) {
    for (int64_t piece = 0; piece < FCount; ++piece) {
      Slot& slot = FSlots[SlotOf(piece)];
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [&] { return FError || (slot.Ready && slot.Piece == piece); });
        if (FError) std::rethrow_exception(FError);
      }
      Emit(piece, slot.Bytes.data(), slot.Size);
      {
        std::lock_guard<std::mutex> lock(FMutex);
        slot.Ready = false;
        slot.Piece = -1;
      }
      FChanged.notify_all();
    }
  }

 private:
  struct Slot {
    std::vector<uint8_t> Bytes;
    size_t Size = 0;
    int64_t Piece = -1;  // the piece it holds, or -1 when free
    bool Ready = false;
  };

  size_t SlotOf(int64_t Piece) const {
    return static_cast<size_t>(Piece % static_cast<int64_t>(FSlots.size()));
  }

  void Worker(unsigned W) {
    for (int64_t piece = W; piece < FCount; piece += FJobs) {
      Slot& slot = FSlots[SlotOf(piece)];
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [&] { return FStop || FError || slot.Piece == -1; });
        if (FStop || FError) return;
        slot.Piece = piece;  // taken; Ready tells the caller when it is done
      }
      size_t size = 0;
      std::exception_ptr error;
      try {
        size = FWork(piece, slot.Bytes.data());
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(FMutex);
        if (error && !FError) FError = error;
        slot.Size = size;
        slot.Ready = true;
      }
      FChanged.notify_all();
      if (error) return;
    }
  }

  int64_t FCount;
  unsigned FJobs;
  WorkFn FWork;
  std::vector<Slot> FSlots;
  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::exception_ptr FError;
  bool FStop = false;
};

[[noreturn]] void FailCipher(const char* What) {
  Fail(ExitStatus::Failure, std::string(What) + " failed");
}

}  // namespace

bool CanSplit(TCipherMode Mode, bool Deciphering) {
  if (!IsKnownMode(Mode)) return false;
  if (!IsChainedMode(Mode)) return true;
  return Deciphering && Mode != cmOFB;
}

bool WorthSplitting(int64_t Size, unsigned Jobs) {
  return Jobs >= 1 && Size >= 2 * static_cast<int64_t>(PieceSize(Threads(Jobs)));
}

bool DecipherPieces(const std::string& Key, TCipherMode Mode, const uint8_t* Iv, Input& In,
                    int64_t Offset, int64_t Size, int64_t TextLength, Output& Out, unsigned Jobs,
                    Progress& Shown) {
  Jobs = Threads(Jobs);
  const size_t piece = PieceSize(Jobs);
  const int64_t count = (Size + static_cast<int64_t>(piece) - 1) / static_cast<int64_t>(piece);
  const bool chained = IsChainedMode(Mode);
  // An input need not be read from several threads at once (a spool deciphers its bytes
  // with one state): the reads take turns, the ciphers do not.
  std::mutex reading;
  // One cipher per thread: the subkeys are its state.
  std::vector<TZavidizCipher> ciphers(Jobs);
  for (TZavidizCipher& cipher : ciphers) cipher.CipherMode = Mode;
  PieceRunner runner(count, Jobs, piece + FormIvSize, [&](int64_t Piece, uint8_t* Buffer) {
    const int64_t at = Piece * static_cast<int64_t>(piece);
    const size_t n = static_cast<size_t>(std::min<int64_t>(piece, Size - at));
    size_t total = n;
    {
      std::lock_guard<std::mutex> lock(reading);
      In.ReadAt(Offset + at, Buffer, n);
      if (chained) {
        // The buffer operation takes the chaining value from behind the blocks: the IV for
        // the first piece, the enciphered block before the piece for the others.
        if (Piece == 0) {
          std::memcpy(Buffer + n, Iv, FormIvSize);
        } else {
          In.ReadAt(Offset + at - static_cast<int64_t>(FormBlockSize), Buffer + n, FormIvSize);
        }
        total += FormIvSize;
      }
    }
    TZavidizCipher& cipher = ciphers[static_cast<size_t>(Piece % Jobs)];
    if (cipher.DecipherBuffer(Buffer, static_cast<int32_t>(total), Key) != crOK) {
      FailCipher("deciphering");
    }
    return n;
  });
  bool fillZero = true;
  runner.Run([&](int64_t Piece, const uint8_t* Buffer, size_t N) {
    const int64_t at = Piece * static_cast<int64_t>(piece);
    const size_t text = static_cast<size_t>(std::clamp<int64_t>(TextLength - at, 0, N));
    Out.Write(Buffer, text);
    fillZero = fillZero && std::all_of(Buffer + text, Buffer + N, [](uint8_t b) { return b == 0; });
    Shown.Update(Offset + at + static_cast<int64_t>(N));
  });
  return fillZero;
}

void EncipherPieces(TByteFormWriter& Writer, const std::string& Key, Input& In, Output& Out,
                    unsigned Jobs, Progress& Shown) {
  Jobs = Threads(Jobs);
  const size_t piece = PieceSize(Jobs);
  const int64_t size = In.Size();
  // The header and the first piece through the writer, which knows the header.
  {
    std::vector<uint8_t> text(piece);
    std::vector<uint8_t> out(TByteFormWriter::UpdateBound(piece));
    In.ReadAt(0, text.data(), piece);
    const size_t n = Writer.Update(text.data(), piece, out.data());
    WipeBytes(text.data(), text.size());
    if (n != FormHeaderSize + piece) FailCipher("enciphering");
    Out.Write(out.data(), n);
  }
  const int64_t rest = size - static_cast<int64_t>(piece);
  const int64_t count = (rest + static_cast<int64_t>(piece) - 1) / static_cast<int64_t>(piece);
  std::mutex reading;  // as in DecipherPieces
  std::vector<TZavidizCipher> ciphers(Jobs);
  for (TZavidizCipher& cipher : ciphers) cipher.CipherMode = cmECB;
  PieceRunner runner(count, Jobs, piece, [&](int64_t Piece, uint8_t* Buffer) {
    const int64_t at = static_cast<int64_t>(piece) * (Piece + 1);
    const size_t n = static_cast<size_t>(std::min<int64_t>(piece, size - at));
    {
      std::lock_guard<std::mutex> lock(reading);
      In.ReadAt(at, Buffer, n);
    }
    // The last block is filled with zero bytes.
    const size_t blocks = (n + FormBlockSize - 1) / FormBlockSize * FormBlockSize;
    std::memset(Buffer + n, 0, blocks - n);
    TZavidizCipher& cipher = ciphers[static_cast<size_t>(Piece % Jobs)];
    if (cipher.CipherBuffer(Buffer, static_cast<int32_t>(blocks), Key) != crOK) {
      FailCipher("enciphering");
    }
    return blocks;
  });
  runner.Run([&](int64_t Piece, const uint8_t* Buffer, size_t N) {
    Out.Write(Buffer, N);
    Shown.Update(std::min<int64_t>(size, static_cast<int64_t>(piece) * (Piece + 2)));
  });
}

std::string FillMessage() {
  return "wrong key or corrupt input: the fill bytes of the last block did not decipher to zero";
}

}  // namespace norvane::tool
