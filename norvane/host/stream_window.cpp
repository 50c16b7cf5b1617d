/*
 * Gives loops direct access to a stream's bytes, choosing the route once from the stream's type. A
 * caller takes the bytes from At(), rewrites some of them in place and then reports how many
 * through Rewritten(), which moves the position on; any other kind of stream gets an empty window.
 */
#include "norvane/host/stream_window.h"

#include <typeinfo>

#include "norvane/host/file_stream.h"
#include "norvane/host/file_stream_access.h"
#include "norvane/host/memory_stream.h"

namespace norvane::detail {

TStreamWindow::TStreamWindow(TStream& Stream) : FStream(Stream), FKind(TKind::kNone) {
  // TStream is polymorphic, so typeid gives the dynamic type and a derived class matches neither
  // test below.
  const std::type_info& Type = typeid(Stream);
  if (Type == typeid(TMemoryStream)) {
    FKind = TKind::kMemory;
  } else if (Type == typeid(TFileStream)) {
    FKind = TKind::kFile;
  }
}

TByteWindow TStreamWindow::At() {
  switch (FKind) {
    case TKind::kMemory: {
      // A memory stream holds its bytes in memory: reading and overwriting those inside its
      // size cannot fail.
      auto& m = static_cast<TMemoryStream&>(FStream);
      const int64_t Position = m.Position();
      const int64_t Count = m.Size() - Position;
      // The position can be at or past the end, where no byte may be touched.
      if (Count <= 0) return {nullptr, 0};
      return {static_cast<uint8_t*>(m.Memory()) + Position, Count};
    }
    case TKind::kFile:
      return TFileStreamAccess::BufferedAtPosition(static_cast<TFileStream&>(FStream));
    case TKind::kNone:
      break;
  }
  return {nullptr, 0};
}

void TStreamWindow::Rewritten(int64_t Count) {
  switch (FKind) {
    case TKind::kMemory:
      FStream.Seek(Count, soCurrent);
      break;
    case TKind::kFile:
      TFileStreamAccess::RewrittenInPlace(static_cast<TFileStream&>(FStream),
                                          static_cast<int32_t>(Count));
      break;
    case TKind::kNone:
      break;
  }
}

}  // namespace norvane::detail
