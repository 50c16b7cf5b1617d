// TMemoryStream: a stream held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "norvane/export.h"
#include "norvane/host/stream.h"

namespace norvane {

// The stream's memory is wiped before it is freed or given up for a larger block, so that
// what it held (plain text, key material) does not stay behind in freed memory.
class NORVANE_API TMemoryStream : public TStream {
 public:
  TMemoryStream();
  ~TMemoryStream() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Raises EStreamError("Out of memory while expanding memory stream") for a negative size
  // or one this process cannot address; std::bad_alloc when memory runs out.
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }

  // The stream's bytes (Size() of them); valid until the next change of size.
  void* Memory() { return FData.data(); }
  const void* Memory() const { return FData.data(); }
  // Empties the stream and moves the position to 0.
  void Clear();

  // Writes the whole stream to a file, which is created or emptied first. Raises
  // EFCreateError when it cannot be created and EWriteError when writing fails.
  void SaveToFile(const std::string& FileName) const;
  // Replaces the stream's contents by a file's, position 0. Raises EFOpenError when the file
  // cannot be opened and EReadError when reading fails.
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& Stream) const;
  void LoadFromStream(TStream& Stream);

 private:
  // Allocates the stream's bytes and wipes them before it frees them (memory_stream.cpp).
  struct NORVANE_API TWipingAllocator {
    using value_type = uint8_t;
    template <class U>
    struct rebind {
      using other = TWipingAllocator;
    };
    uint8_t* allocate(size_t Count);
    void deallocate(uint8_t* Data, size_t Count) noexcept;
    bool operator==(const TWipingAllocator&) const { return true; }
  };

  std::vector<uint8_t, TWipingAllocator> FData;
  int64_t FPosition = 0;
};

}  // namespace norvane
