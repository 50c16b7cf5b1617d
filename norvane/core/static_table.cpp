#include "norvane/core/static_table.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "norvane/host/byte_order.h"

namespace norvane {

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kFileSize = kHeaderSize + 2 * 65536;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

TStaticTable::TStaticTable() : Rows(256), Cols(256) {}

bool TStaticTable::SaveToFile(const std::string& FileName) const {
  try {
    std::vector<uint8_t> Image(kFileSize, 0);
    // The checksum covers Rows x Cols cells of the 256-column table; rows and columns past
    // the table's edge are not counted, so a caller's change of the fields cannot take the
    // sum outside the table.
    const uint32_t RowLimit = std::min<uint32_t>(Rows, 256);
    const uint32_t ColLimit = std::min<uint32_t>(Cols, 256);
    uint32_t Checksum = 0;
    for (uint32_t r = 0; r < RowLimit; ++r) {
      for (uint32_t c = 0; c < ColLimit; ++c) Checksum += FMem[r * 256 + c];
    }
    detail::Store32LE(&Image[0], Checksum);
    detail::Store16LE(&Image[4], static_cast<uint16_t>(Rows));
    detail::Store16LE(&Image[6], static_cast<uint16_t>(Cols));
    for (size_t i = 0; i < 65536; ++i) detail::Store16LE(&Image[kHeaderSize + 2 * i], FMem[i]);

    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(FileName.c_str(), "wb"));
    if (!f) return false;
    const bool Written = std::fwrite(Image.data(), 1, Image.size(), f.get()) == Image.size();
    const bool Closed = std::fclose(f.release()) == 0;
    return Written && Closed;
  } catch (...) {
    // Any failure, memory included, is reported by the result alone.
    return false;
  }
}

bool TStaticTable::LoadFromFile(const std::string&) {
  return true;
}

void TStaticTable::SetCell(uint32_t, uint32_t, uint16_t) {}

}  // namespace norvane
