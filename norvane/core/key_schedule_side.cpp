#include "norvane/core/key_schedule_side.h"

#include <cstring>

#include "norvane/core/side_round.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

// Overwrites the stream's bytes with zeros: they are the side's half of the key, or what
// the rounds made of it.
void WipeStream(TMemoryStream& Stream) {
  const int64_t Size = Stream.Size();
  if (Size > 0) detail::SecureWipe(Stream.Memory(), static_cast<size_t>(Size), 0);
}

}  // namespace

TKeyScheduleSide::TKeyScheduleSide(TSBoxes* Boxes, TLeftRight Side)
    : SBoxes(Boxes), KeyStream(std::make_unique<TMemoryStream>()), Side(Side) {}

TKeyScheduleSide::~TKeyScheduleSide() {
  // The stream, the seeds, the selectors and the registers all derive from the key.
  if (KeyStream) WipeStream(*KeyStream);
  detail::SecureWipe(Seeds, sizeof Seeds, 0);
  detail::SecureWipe(Selectors, sizeof Selectors, 0);
  detail::SecureWipe(Registers, sizeof Registers, 0);
}

TGreetings TKeyScheduleSide::ThisIsTheOtherSide(TKeyScheduleSide* Other) {
  if (Other == nullptr) return IDontKnowYou;
  if (Other->Side == Side) return GetOutOfMySide;
  OtherSide = Other;
  return HowDoYouDo;
}

void TKeyScheduleSide::Initialize(const std::string& Text) {
  if (Text.size() % 2 != 0)
    throw Exception("Key side text must have an even number of characters.");
  if (static_cast<int64_t>(Text.size()) > detail::kMaxSideBytes) {
    throw Exception("Key side text must not have more than 48 characters.");
  }
  // A text that covers the whole stream overwrites every byte of it; when the stream has to
  // grow for it, its old buffer is freed, so its bytes are wiped first.
  if (static_cast<int64_t>(Text.size()) >= KeyStream->Size()) WipeStream(*KeyStream);
  KeyStream->SetPosition(0);
  KeyStream->WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  // The words are summed as read back from the stream's start, which leaves the position
  // after the text.
  const uint8_t* p = static_cast<const uint8_t*>(KeyStream->Memory());
  uint16_t Sum = 0;
  for (size_t i = 0; i < Text.size() / 2; ++i)
    Sum = static_cast<uint16_t>(Sum + detail::Load16LE(p + 2 * i));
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
  if (Length > detail::kMaxSideBytes)
    throw Exception("Key side text must not have more than 48 characters.");
  KeyStream->SetPosition(0);
  // The rotation starts from the last word's low bit; an empty stream has no last word to
  // read, which fails like any read past the end.
  if (Length == 0) throw EReadError("Stream read error");

  // The round runs on the words held in an array, which are then written back: the stream
  // ends at position 0 with the round's bytes.
  detail::TSideState State;
  detail::LoadSideState(*this, State);
  const uint16_t Next = detail::RunSideRound(State, Half);
  uint8_t* p = static_cast<uint8_t*>(KeyStream->Memory());
  for (int c = 0; c < State.Count; ++c) detail::Store16LE(p + 2 * c, State.Words[c]);
  std::memcpy(Registers, State.Registers, sizeof Registers);
  detail::WipeSideState(State);
  return Next;
}

void TKeyScheduleSide::XorStreamWith(TMemoryStream& Stream, uint16_t Value) {
  const int64_t Size = Stream.Size();
  if (Size % 2 != 0) throw Exception("XorStreamWith wrong input size");
  uint8_t* p = static_cast<uint8_t*>(Stream.Memory());
  for (int64_t i = Stream.Position(); i + 2 <= Size; i += 2) {
    p[i] ^= detail::Lo(Value);
    p[i + 1] ^= detail::Hi(Value);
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
    const uint16_t w = detail::Load16LE(p + 2 * i);
    detail::Store16LE(p + 2 * i, static_cast<uint16_t>((w >> 1) | (Carry << 15)));
    Carry = w & 1;
  }
  Stream.SetPosition(0);
}

}  // namespace norvane
