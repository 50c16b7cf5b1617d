#include "commands/block_pieces.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/exit_status.h"
#include "base/secret.h"
#include "io/input.h"
#include "io/output.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "pool/one_core_each.h"
#include "pool/ordered_pool.h"
#include "terminal/progress.h"

namespace norvane::tool {
namespace {

// All pieces in flight together take at most this much memory.
constexpr size_t kBudget = 8 * 1024 * 1024;
// Pieces in flight per thread. In-order writing waits for a piece whose thread another
// process took the core from; with more slots than threads the threads on free cores go on
// meanwhile, and an idle one runs that piece again (the pool's backups). With two per
// thread and no backups, -j on all of eight cores of which four were busy was slower than
// -j 4 (bench/jobs_under_load.sh).
constexpr size_t kSlotsPerThread = 4;
constexpr size_t kMinPiece = 64 * 1024;
constexpr size_t kMaxPiece = 1024 * 1024;

// At most this many threads: beyond it the pieces would have to shrink below kMinPiece, or
// the memory grow.
constexpr unsigned kMaxPieceThreads = 32;

unsigned Threads(unsigned Jobs) {
  return std::clamp(Jobs, 1u, kMaxPieceThreads);
}

size_t PieceSize(unsigned Jobs) {
  size_t piece = kBudget / (kSlotsPerThread * static_cast<size_t>(Jobs));
  piece = std::clamp(piece, kMinPiece, kMaxPiece);
  return piece / FormBlockSize * FormBlockSize;
}

// A small input in pieces of PieceSize would make a few pieces per thread, and the last
// ones, on a thread that shares its core, would keep the rest waiting at the end: the
// pieces shrink (not below kMinPiece) so that each thread gets about this many.
constexpr int64_t kPiecesPerThread = 16;

// The piece for Size bytes on Jobs threads.
size_t PieceFor(unsigned Jobs, int64_t Size) {
  const size_t most = PieceSize(Jobs);
  const int64_t even = Size / (kPiecesPerThread * static_cast<int64_t>(Jobs));
  const size_t piece = static_cast<size_t>(
      std::clamp<int64_t>(even, static_cast<int64_t>(kMinPiece), static_cast<int64_t>(most)));
  return piece / FormBlockSize * FormBlockSize;
}

// One piece's buffer in the pool: the bytes and how many of them the work filled.
struct PieceSlot {
  std::vector<uint8_t> Bytes;
  size_t Size = 0;
};

// The pool's slots: kSlotsPerThread pieces of Capacity bytes per thread, which bounds the
// memory, and the spare for running the oldest piece again.
std::vector<PieceSlot> PieceSlots(unsigned Jobs, size_t Capacity) {
  std::vector<PieceSlot> slots(kSlotsPerThread * static_cast<size_t>(Jobs) + 1);
  for (PieceSlot& slot : slots) slot.Bytes.resize(Capacity);
  return slots;
}

// Wipes the pool's buffers however the run ended (they held plain text), once its workers
// are done with them.
struct WipeSlots {
  OrderedPool<PieceSlot>& Pool;
  ~WipeSlots() {
    Pool.Finish();
    for (PieceSlot* slot : Pool.AllSlots()) WipeBytes(slot->Bytes.data(), slot->Bytes.size());
  }
};

// Reads Count bytes of In at Offset: at once with the other workers where the input allows
// it, else in turn under Turns.
void ReadPiece(Input& In, std::mutex& Turns, int64_t Offset, uint8_t* Buffer, size_t Count) {
  if (In.ReadsInParallel()) {
    In.ReadAt(Offset, Buffer, Count);
  } else {
    std::lock_guard<std::mutex> lock(Turns);
    In.ReadAt(Offset, Buffer, Count);
  }
}

// The pool's options for pieces: backups of the oldest piece (its input is read again by
// position), and one core for each worker where there is a worker for each core.
OrderedPool<PieceSlot>::Options PieceOptions(unsigned Jobs) {
  OrderedPool<PieceSlot>::Options with;
  with.Backups = true;
  with.OnStart = OneCoreEach(Jobs);
  return with;
}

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
                    int64_t Offset, int64_t Size, int64_t TextLength, const TextSink& Out,
                    unsigned Jobs, Progress& Shown) {
  Jobs = Threads(Jobs);
  const size_t piece = PieceFor(Jobs, Size);
  const int64_t count = (Size + static_cast<int64_t>(piece) - 1) / static_cast<int64_t>(piece);
  const bool chained = IsChainedMode(Mode);
  // Reads take turns where the input cannot be read from several threads at once.
  std::mutex reading;
  // One cipher per worker thread: the subkeys are its state.
  std::vector<TZavidizCipher> ciphers(Jobs);
  for (TZavidizCipher& cipher : ciphers) cipher.CipherMode = Mode;
  auto work = [&](int64_t Piece, PieceSlot& Slot, unsigned Worker) {
    uint8_t* Buffer = Slot.Bytes.data();
    const int64_t at = Piece * static_cast<int64_t>(piece);
    const size_t n = static_cast<size_t>(std::min<int64_t>(piece, Size - at));
    size_t total = n;
    ReadPiece(In, reading, Offset + at, Buffer, n);
    if (chained) {
      // The buffer operation takes the chaining value from behind the blocks: the IV for
      // the first piece, the enciphered block before the piece for the others.
      if (Piece == 0) {
        std::memcpy(Buffer + n, Iv, FormIvSize);
      } else {
        ReadPiece(In, reading, Offset + at - static_cast<int64_t>(FormBlockSize), Buffer + n,
                  FormIvSize);
      }
      total += FormIvSize;
    }
    if (ciphers[Worker].DecipherBuffer(Buffer, static_cast<int32_t>(total), Key) != crOK) {
      FailCipher("deciphering");
    }
    Slot.Size = n;
  };
  OrderedPool<PieceSlot> pool(count, Jobs, PieceSlots(Jobs, piece + FormIvSize), work,
                              PieceOptions(Jobs));
  WipeSlots wipe{pool};
  bool fillZero = true;
  pool.Run([&](int64_t Piece, PieceSlot& Slot) {
    const uint8_t* Buffer = Slot.Bytes.data();
    const size_t N = Slot.Size;
    const int64_t at = Piece * static_cast<int64_t>(piece);
    const size_t text = static_cast<size_t>(std::clamp<int64_t>(TextLength - at, 0, N));
    Out(Buffer, text);
    fillZero = fillZero && std::all_of(Buffer + text, Buffer + N, [](uint8_t b) { return b == 0; });
    Shown.Update(Offset + at + static_cast<int64_t>(N));
  });
  return fillZero;
}

void EncipherPieces(TByteFormWriter& Writer, const std::string& Key, Input& In, Output& Out,
                    unsigned Jobs, Progress& Shown) {
  Jobs = Threads(Jobs);
  const int64_t size = In.Size();
  const size_t piece = PieceFor(Jobs, size);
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
  auto work = [&](int64_t Piece, PieceSlot& Slot, unsigned Worker) {
    uint8_t* Buffer = Slot.Bytes.data();
    const int64_t at = static_cast<int64_t>(piece) * (Piece + 1);
    const size_t n = static_cast<size_t>(std::min<int64_t>(piece, size - at));
    ReadPiece(In, reading, at, Buffer, n);
    // The last block is filled with zero bytes.
    const size_t blocks = (n + FormBlockSize - 1) / FormBlockSize * FormBlockSize;
    std::memset(Buffer + n, 0, blocks - n);
    if (ciphers[Worker].CipherBuffer(Buffer, static_cast<int32_t>(blocks), Key) != crOK) {
      FailCipher("enciphering");
    }
    Slot.Size = blocks;
  };
  OrderedPool<PieceSlot> pool(count, Jobs, PieceSlots(Jobs, piece), work, PieceOptions(Jobs));
  WipeSlots wipe{pool};
  pool.Run([&](int64_t Piece, PieceSlot& Slot) {
    Out.Write(Slot.Bytes.data(), Slot.Size);
    Shown.Update(std::min<int64_t>(size, static_cast<int64_t>(piece) * (Piece + 2)));
  });
}

std::string FillMessage() {
  return "wrong key or corrupt input: the fill bytes of the last block did not decipher to zero";
}

}  // namespace norvane::tool
