// The callback sink and the armor.
#include "age_sink.h"

#include <cstring>
#include <string_view>

#include "age_crypto.h"
#include "age_error.h"

namespace norvane::age {
namespace {

// Carries output bytes to the caller's callback, either directly or as base64 text between two
// marker lines. TSink picks the path once, when it is built, and its users call Begin, then Put as
// often as needed, then End. The armor regroups input of any size into 48-byte lines, so line
// breaks don't depend on how the Put calls were split.
constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----\n";
constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----\n";
constexpr size_t kLineSize = 65;  // 64 characters and the line feed

const uint8_t* Bytes(std::string_view Text) {
  return reinterpret_cast<const uint8_t*>(Text.data());
}

}  // namespace

void TCallbackSink::Put(const uint8_t* Data, size_t Size) const {
  // An empty flush therefore never reaches the callback.
  if (Size == 0) return;
  if (Write(Context, Data, Size) != 0) Throw(NV_AGE_E_WRITE, "the output could not be written");
}

TArmorSink::TArmorSink(TCallbackSink Out)
    : FOut(Out), FPending{}, FText(new char[kLines * kLineSize]) {}

void TArmorSink::Begin() {
  FOut.Put(Bytes(kArmorBegin), kArmorBegin.size());
}

void TArmorSink::AddLine(const uint8_t* Data, size_t Size) {
  // Room for a full line is required even when a shorter one follows, so the write below always
  // fits.
  if (FTextSize + kLineSize > kLines * kLineSize) Flush();
  char* line = FText.get() + FTextSize;
  size_t length = Base64Padded(Data, Size, line);
  line[length] = '\n';
  FTextSize += length + 1;
}

void TArmorSink::Flush() {
  FOut.Put(reinterpret_cast<const uint8_t*>(FText.get()), FTextSize);
  FTextSize = 0;
}

void TArmorSink::Put(const uint8_t* Data, size_t Size) {
  // Bytes left from an earlier call go first, or the output would be out of order. With 40 pending
  // and 100 new, 8 complete a line, 48 make another and 44 stay pending.
  if (FPendingSize > 0) {
    size_t part = kGroup - FPendingSize < Size ? kGroup - FPendingSize : Size;
    std::memcpy(FPending + FPendingSize, Data, part);
    FPendingSize += part;
    Data += part;
    Size -= part;
    if (FPendingSize < kGroup) return;
    AddLine(FPending, kGroup);
    FPendingSize = 0;
  }
  for (; Size >= kGroup; Data += kGroup, Size -= kGroup) AddLine(Data, kGroup);
  if (Size > 0) {
    std::memcpy(FPending, Data, Size);
    FPendingSize = Size;
  }
}

void TArmorSink::End() {
  // Only this last line may be short or padded, which is why Put holds partial groups back.
  if (FPendingSize > 0) AddLine(FPending, FPendingSize);
  FPendingSize = 0;
  Flush();
  FOut.Put(Bytes(kArmorEnd), kArmorEnd.size());
}

TSink::TSink(TCallbackSink Out, bool Armor)
    : FOut(Out), FArmor(Armor ? std::make_unique<TArmorSink>(Out) : nullptr) {}

void TSink::Begin() {
  if (FArmor) FArmor->Begin();
}

void TSink::End() {
  if (FArmor) FArmor->End();
}

}  // namespace norvane::age
