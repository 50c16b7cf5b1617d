// TStream: the abstract byte stream that the cipher operations read and write in place.
#pragma once

#include <cstdint>

#include "norvane/export.h"
#include "norvane/host/object.h"

namespace norvane {

enum TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class NORVANE_API TStream : public TObject {
 public:
  ~TStream() override;

  // Reads up to Count bytes at the position into Buffer and advances the position by the
  // count read, which it returns (0 at the end, or for a Count of 0 or less).
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  // Writes up to Count bytes at the position, overwriting or, at the end, lengthening the
  // stream; returns the count written.
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // Moves the position and returns the new one. Raises EStreamError for a position before
  // the start.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  // Sets the size; a longer stream is filled with zero bytes, and a position past the new
  // end moves to the end.
  virtual void SetSize(int64_t NewSize) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }

  // Exactly Count bytes, or EReadError ("Stream read error") / EWriteError ("Stream write
  // error"). A Count of 0 or less does nothing.
  void ReadBuffer(void* Buffer, int32_t Count);
  void WriteBuffer(const void* Buffer, int32_t Count);

  // Copies Count bytes from Source's position (all of Source from its start when Count is
  // 0) to this stream's position; returns the count copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);

 protected:
  // The position that Seek(Offset, Origin) moves to from Position in a stream of Size bytes.
  // Raises EStreamError for an unknown origin, a position before the start, or one past the
  // largest 64-bit position.
  static int64_t SeekTarget(int64_t Position, int64_t Size, int64_t Offset, TSeekOrigin Origin);
};

}  // namespace norvane
