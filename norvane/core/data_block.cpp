// XorData, the exclusive-or of two blocks (data_block.h).
#include "norvane/core/data_block.h"

#include "norvane/host/xor_bytes.h"

namespace norvane {

TDataBlock XorData(const TDataBlock& A, const TDataBlock& B) {
  uint8_t a[8], b[8];
  StoreDataBlock(A, a);
  StoreDataBlock(B, b);
  detail::XorBytes(a, a, b, 8);
  return LoadDataBlock(a);
}

}  // namespace norvane
