/*
 * Builds the shared stream operations on the virtual Read, Write and Seek of the derived stream.
 * The exact-count calls turn a short transfer into an exception, and CopyFrom relies on them to
 * stop at the first failure.
 */
#include "norvane/host/stream.h"

#include <algorithm>
#include <limits>

#include "norvane/host/exception.h"
#include "norvane/host/wipe_on_exit.h"

namespace norvane {

TStream::~TStream() = default;

int64_t TStream::Size() {
  const int64_t Pos = Seek(0, soCurrent);
  const int64_t End = Seek(0, soEnd);
  // Finding the end moved the position, so it is put back before returning.
  Seek(Pos, soBeginning);
  return End;
}

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

int64_t TStream::SeekTarget(int64_t Position, int64_t Size, int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  switch (Origin) {
    case soBeginning:
      Base = 0;
      break;
    case soCurrent:
      Base = Position;
      break;
    case soEnd:
      Base = Size;
      break;
    default:
      throw EStreamError("Invalid stream seek origin");
  }
  // Base is a position or a size, never negative; the checks keep the sum defined for any
  // offset.
  if (Offset < -Base) throw EStreamError("Seek before the start of the stream");
  // Subtracting from the maximum avoids computing Base + Offset before it is known to fit.
  if (Offset > std::numeric_limits<int64_t>::max() - Base) {
    throw EStreamError("Seek past the largest stream position");
  }
  return Base + Offset;
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    // Size() must leave the position where it was, at 0 here, or the copy would start elsewhere.
    Count = Source.Size();
  }
  // What passes through may be secret: the chunk is wiped on every path.
  unsigned char Chunk[8192];
  const detail::TWipeOnExit WipeChunk(Chunk, sizeof Chunk);
  int64_t Left = Count;
  while (Left > 0) {
    // The last piece may be short: 20000 bytes go as 8192, 8192 and 3616.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(Left, sizeof Chunk));
    Source.ReadBuffer(Chunk, n);
    WriteBuffer(Chunk, n);
    Left -= n;
  }
  return Count;
}

}  // namespace norvane
