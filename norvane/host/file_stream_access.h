// What the library itself reaches inside a TFileStream: the buffered bytes at the position,
// for the in-place loops of the modes, and the count of system calls, for the tests. Internal
// to the library and its tests (link norvane_internal).
#pragma once

#include <cstdint>

#include "norvane/host/file_stream.h"
#include "norvane/host/stream_window.h"

namespace norvane {

// TFileStream's friend; its functions are defined in file_stream.cpp.
struct TFileStreamAccess {
  // The bytes at the position that Read and Write would both serve from the stream's buffer
  // in their first step, without a system call and without a failure (Count 0 when there are
  // none, or when the stream cannot both read and write).
  static detail::TByteWindow BufferedAtPosition(TFileStream& Stream);
  // After the caller has rewritten the first Count bytes of BufferedAtPosition in place:
  // marks them as written and moves the position past them, which leaves the stream exactly
  // as reading them, stepping back and writing them (in any steps) would.
  static void RewrittenInPlace(TFileStream& Stream, int32_t Count);
  static int64_t SystemCalls(const TFileStream& Stream);
};

namespace internal {
// The number of system calls (read, write, seek, resize) a file stream has made, for the
// tests that check that small steps are served from the buffer.
int64_t FileStreamSystemCalls(const TFileStream& Stream);
}  // namespace internal

}  // namespace norvane
