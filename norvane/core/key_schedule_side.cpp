#include "norvane/core/key_schedule_side.h"

#include <vector>

#include "norvane/host/exception.h"

namespace norvane {

namespace {

// At most 24 words can be steered by the 24 two-bit selectors.
constexpr int64_t kMaxSideBytes = 48;

uint8_t Lo(uint16_t v) {
  return static_cast<uint8_t>(v);
}
uint8_t Hi(uint16_t v) {
  return static_cast<uint8_t>(v >> 8);
}

uint16_t ReadWord(TMemoryStream& Stream) {
  uint8_t b[2];
  Stream.ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

}  // namespace

TKeyScheduleSide::TKeyScheduleSide(TSBoxes* Boxes, TLeftRight Side)
    : SBoxes(Boxes), KeyStream(std::make_unique<TMemoryStream>()), Side(Side) {}

TKeyScheduleSide::~TKeyScheduleSide() = default;

TGreetings TKeyScheduleSide::ThisIsTheOtherSide(TKeyScheduleSide* Other) {
  if (Other == nullptr) return IDontKnowYou;
  if (Other->Side == Side) return GetOutOfMySide;
  OtherSide = Other;
  return HowDoYouDo;
}

void TKeyScheduleSide::Initialize(const std::string& Text) {
  if (Text.size() % 2 != 0)
    throw Exception("Key side text must have an even number of characters.");
  if (static_cast<int64_t>(Text.size()) > kMaxSideBytes) {
    throw Exception("Key side text must not have more than 48 characters.");
  }
  KeyStream->SetPosition(0);
  KeyStream->WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  KeyStream->SetPosition(0);
  uint16_t Sum = 0;
  for (size_t i = 0; i < Text.size() / 2; ++i)
    Sum = static_cast<uint16_t>(Sum + ReadWord(*KeyStream));
  SetSeed(Sum);
}

void TKeyScheduleSide::SetSeed(uint16_t Seed) {
  if (SBoxes == nullptr) throw Exception("Must specify S-BOXES.");
  Seeds[0] = Seed;
  Seeds[1] = SBoxes->ISBox(Seed, Side == sdLeft ? 4 : 0);
  Seeds[2] = SBoxes->ISBox(Seeds[1], 0);
  Seeds[3] = SBoxes->ISBox(Seeds[2], 0);
}

uint16_t TKeyScheduleSide::DoRoundToGetSubKey(uint16_t Seed, uint16_t& Half) {
  if (Seed != 0) SetSeed(Seed);
  if (OtherSide == nullptr)
    throw Exception("Key side has no other side to take its selectors from.");
  Selectors[0] = OtherSide->Seeds[1];
  Selectors[1] = OtherSide->Seeds[2];
  Selectors[2] = OtherSide->Seeds[3];

  const int64_t Length = KeyStream->Size();
  if (Length % 2 != 0) throw Exception("El stream debe tener longitud par.");
  if (Length > kMaxSideBytes)
    throw Exception("Key side text must not have more than 48 characters.");
  const int n = static_cast<int>(Length / 2);
  const TSBoxes& S = *SBoxes;
  uint8_t* R = Registers;
  auto Selector = [this](int c) { return (Selectors[c / 8] >> (2 * (c % 8))) & 3; };

  KeyStream->SetPosition(0);
  for (int c = 0; c < n; ++c) {
    const uint16_t w = ReadWord(*KeyStream);
    switch (Selector(c)) {
      case 0: {
        const uint16_t v = S.ISBox(w, 7);
        R[1] = Lo(v);
        R[0] = Hi(v);
        break;
      }
      case 1: {
        const uint16_t v = S.ISBox(w, 4);
        R[1] = Lo(v);
        R[2] = Hi(v);
        break;
      }
      case 2: {
        const uint16_t v = S.ISBox(w, 5);
        R[3] = Lo(v);
        R[1] = Hi(v);
        break;
      }
      default: {
        const uint16_t v = S.ISBox(w, 0);
        const uint16_t u = S.ISBox(v, 10);
        R[3] = Lo(v);
        R[4] = Lo(u);
        R[0] = Hi(u);
        break;
      }
    }
  }

  ROR(*KeyStream);

  for (int c = 0; c < n; ++c) {
    const uint16_t w = ReadWord(*KeyStream);
    switch (Selector(c)) {
      case 0: {
        const uint16_t v = S.ISBox(w, 7);
        R[3] = Lo(v);
        R[4] = Hi(v);
        break;
      }
      case 1: {
        const uint16_t v = S.ISBox(w, 5);
        R[3] = Lo(v);
        R[4] = Hi(v);
        break;
      }
      case 2: {
        const uint16_t v = S.ISBox(w, 4);
        R[3] = Lo(v);
        R[0] = Hi(v);
        break;
      }
      default: {
        const uint16_t v = S.ISBox(w, 7);
        const uint16_t u = S.ISBox(v, 1);
        R[0] = Hi(v);
        R[4] = Lo(u);
        R[1] = Hi(u);
        break;
      }
    }
  }

  const uint16_t A = static_cast<uint16_t>(R[0] | (R[1] << 8));
  const uint16_t B = static_cast<uint16_t>(R[2] | (R[3] << 8));
  const uint16_t K = Seeds[3] ^ Seeds[2];
  for (int i = 0; i < 3; ++i) ROR(*KeyStream);
  Half = static_cast<uint16_t>(R[3] | (R[4] << 8));
  const uint16_t Next = static_cast<uint16_t>(static_cast<uint16_t>(A + B) ^ K);
  XorStreamWith(*KeyStream, Next);
  return Next;
}

void TKeyScheduleSide::XorStreamWith(TMemoryStream& Stream, uint16_t Value) {
  const int64_t Size = Stream.Size();
  if (Size % 2 != 0) throw Exception("XorStreamWith wrong input size");
  uint8_t* p = static_cast<uint8_t*>(Stream.Memory());
  for (int64_t i = Stream.Position(); i + 2 <= Size; i += 2) {
    p[i] ^= Lo(Value);
    p[i + 1] ^= Hi(Value);
  }
  Stream.SetPosition(0);
}

void TKeyScheduleSide::ROR(TMemoryStream& Stream) {
  const int64_t Size = Stream.Size();
  if (Size % 2 != 0) throw Exception("ROR wrong input size");
  uint8_t* p = static_cast<uint8_t*>(Stream.Memory());
  const int64_t n = Size / 2;
  // The rotation starts from the last word's low bit; an empty stream has no last word to
  // read, which fails like any read past the end.
  if (n == 0) throw EReadError("Stream read error");
  // Bit 0 of each word moves to bit 15 of the next; the last word's wraps to the first.
  uint16_t Carry = static_cast<uint16_t>(p[2 * (n - 1)] & 1);
  for (int64_t i = 0; i < n; ++i) {
    const uint16_t w = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    const uint16_t r = static_cast<uint16_t>((w >> 1) | (Carry << 15));
    Carry = w & 1;
    p[2 * i] = Lo(r);
    p[2 * i + 1] = Hi(r);
  }
  Stream.SetPosition(0);
}

}  // namespace norvane
