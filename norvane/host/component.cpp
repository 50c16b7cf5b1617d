/*
 * Keeps components in an ownership tree, where an owner deletes what it owns, and stores one
 * component's published properties as a binary record. Property descriptors link the two
 * directions: WriteComponent calls their getters, while ReadComponent finds them by name and calls
 * their setters. Reading parses and checks the whole record before it assigns anything, so a
 * record rejected in parsing changes no property. Owned components do not go into the record.
 */
#include "norvane/host/component.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "norvane/host/byte_order.h"
#include "norvane/host/exception.h"
#include "norvane/host/format.h"

namespace norvane {

namespace {

constexpr uint8_t kSignature[4] = {'N', 'V', 'C', 'P'};
constexpr uint8_t kFormatVersion = 1;

// Only the getter and setter that match the kind are filled in and the other pair is null, so Kind
// must be tested before a call. Lists hold the addresses of these entries, which stay valid
// because the table is static.
const TPropertyInfo kComponentProperties[] = {
    {"Name", pkText, nullptr, nullptr, [](const TComponent& C) { return C.Name(); },
     [](TComponent& C, const std::string& V) { C.SetName(V); }},
    {"Tag", pkInteger, [](const TComponent& C) { return C.Tag(); },
     [](TComponent& C, int32_t V) { C.SetTag(V); }, nullptr, nullptr},
};

// Appends little-endian fields to a byte buffer that is written to the stream in one go.
void PutByte(std::string& Out, uint8_t Value) {
  Out.push_back(static_cast<char>(Value));
}

void Put16(std::string& Out, uint16_t Value) {
  uint8_t b[2];
  detail::Store16LE(b, Value);
  Out.append(reinterpret_cast<const char*>(b), 2);
}

void Put32(std::string& Out, uint32_t Value) {
  uint8_t b[4];
  detail::Store32LE(b, Value);
  Out.append(reinterpret_cast<const char*>(b), 4);
}

[[noreturn]] void Malformed() {
  throw EReadError("Invalid component stream format");
}

// Reads exactly Count bytes or reports a malformed (cut short) record.
void ReadExact(TStream& Stream, void* Buffer, int32_t Count) {
  // A zero Count, as for an empty text, succeeds without touching the stream.
  if (Count > 0 && Stream.Read(Buffer, Count) != Count) Malformed();
}

uint8_t GetByte(TStream& Stream) {
  uint8_t b;
  ReadExact(Stream, &b, 1);
  return b;
}

uint16_t Get16(TStream& Stream) {
  uint8_t b[2];
  ReadExact(Stream, b, 2);
  return detail::Load16LE(b);
}

uint32_t Get32(TStream& Stream) {
  uint8_t b[4];
  ReadExact(Stream, b, 4);
  return detail::Load32LE(b);
}

// A value that is parsed but not yet assigned. Info->Kind tells which of Integer and Text counts;
// the other stays 0 or empty.
struct TPendingValue {
  const TPropertyInfo* Info;
  int32_t Integer;
  std::string Text;
};

// Uses Component only to look up names, and leaves the stream just after the last entry on
// success.
std::vector<TPendingValue> ParseRecord(TStream& Stream, const TComponent& Component) {
  uint8_t Signature[4];
  ReadExact(Stream, Signature, 4);
  if (std::memcmp(Signature, kSignature, 4) != 0) Malformed();
  if (GetByte(Stream) != kFormatVersion) Malformed();
  const uint16_t Count = Get16(Stream);
  std::vector<TPendingValue> Values;
  // An entry takes at least 7 bytes (name length, a name of one byte, kind, 4 bytes of
  // value): a count that the stream cannot hold must not size the allocation.
  const int64_t Left = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  // With a Count of 65535 and 70 bytes left, this reserves 10 entries; the loop still expects all
  // 65535 and fails at the first short read.
  Values.reserve(static_cast<size_t>(std::min<int64_t>(Count, Left / 7)));
  for (uint16_t i = 0; i < Count; ++i) {
    const uint8_t NameLength = GetByte(Stream);
    if (NameLength == 0) Malformed();
    std::string Name(NameLength, '\0');
    ReadExact(Stream, Name.data(), NameLength);
    const uint8_t Kind = GetByte(Stream);
    if (Kind != pkInteger && Kind != pkText) Malformed();
    TPendingValue Value{nullptr, 0, {}};
    if (Kind == pkInteger) {
      Value.Integer = static_cast<int32_t>(Get32(Stream));
    } else {
      const uint32_t Length = Get32(Stream);
      // Checked against what the stream still holds before anything is allocated.
      if (Length > static_cast<uint64_t>(std::max<int64_t>(0, Stream.Size() - Stream.Position())))
        Malformed();
      Value.Text.resize(Length);
      ReadExact(Stream, Value.Text.data(), static_cast<int32_t>(Length));
    }
    // An unknown name rejects the whole record instead of being skipped.
    const TPropertyInfo* Info = Component.FindProperty(Name);
    if (Info == nullptr) throw EReadError(Format("Property %s does not exist", {Name}));
    if (Info->Kind != Kind) {
      throw EReadError(Format("Property %s is stored with the wrong type", {Name}));
    }
    // Comparing addresses is enough, because a repeated name finds the same descriptor again.
    for (const TPendingValue& Earlier : Values) {
      if (Earlier.Info == Info) throw EReadError(Format("Property %s is stored twice", {Name}));
    }
    Value.Info = Info;
    Values.push_back(std::move(Value));
  }
  return Values;
}

}  // namespace

// Deletes the last inserted component first. Each one is unlinked and its owner cleared before the
// delete, so its destructor no longer sees this owner. The list is tested afresh on each turn,
// since a destructor may change it.
void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* Last = FComponents.back();
    FComponents.pop_back();
    Last->FOwner = nullptr;
    delete Last;
  }
}

TComponent* TComponent::Components(int32_t Index) const {
  if (Index < 0 || Index >= ComponentCount()) {
    throw Exception(Format("List index out of bounds (%d)", {Index}));
  }
  return FComponents[static_cast<size_t>(Index)];
}

// Takes over ownership, also from another owner; null or a component already owned here changes
// nothing.
void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->FOwner == this) return;
  // A component that owned itself, or one of its owners, would be destroyed twice: by its
  // owner's destructor and again by its own.
  if (AComponent == this) throw Exception("A component cannot own itself");
  for (const TComponent* Owner = FOwner; Owner != nullptr; Owner = Owner->FOwner) {
    if (Owner == AComponent) throw Exception("A component cannot own one of its owners");
  }
  FComponents.reserve(FComponents.size() + 1);  // the only step that can fail comes first
  // Leaving the old owner first keeps the component in one list at a time, so it is not deleted
  // twice.
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

// Gives up ownership without deleting, so the caller must see to the component's lifetime. The
// erase relies on FOwner and the list agreeing: a component that names this owner must be in its
// list. Later components move down one index.
void TComponent::RemoveComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->FOwner != this) return;
  FComponents.erase(std::find(FComponents.begin(), FComponents.end(), AComponent));
  AComponent->FOwner = nullptr;
}

// Appends without clearing, so entries already in List stay in front.
void TComponent::GetProperties(TPropertyList& List) const {
  for (const TPropertyInfo& P : kComponentProperties) List.push_back(&P);
}

TPropertyList TComponent::PublishedProperties() const {
  TPropertyList List;
  GetProperties(List);
  return List;
}

// The match is exact and case-sensitive, and the first one wins. The result outlives the temporary
// list, which holds only pointers to descriptors.
const TPropertyInfo* TComponent::FindProperty(std::string_view Name) const {
  for (const TPropertyInfo* P : PublishedProperties()) {
    if (Name == P->Name) return P;
  }
  return nullptr;
}

// The record is built in memory first, so a size error leaves the stream untouched. An empty Name
// and a Tag of 5, as the only properties, take 26 bytes: 7 for the head, 10 for Name and 9 for
// Tag.
void WriteComponent(TStream& Stream, const TComponent& Component) {
  const TPropertyList Properties = Component.PublishedProperties();
  std::string Out(reinterpret_cast<const char*>(kSignature), 4);
  PutByte(Out, kFormatVersion);
  Put16(Out, static_cast<uint16_t>(Properties.size()));
  for (const TPropertyInfo* P : Properties) {
    const size_t NameLength = std::strlen(P->Name);
    // The length has one byte and the reader rejects 0, so a property name must have 1 to 255
    // bytes.
    PutByte(Out, static_cast<uint8_t>(NameLength));
    Out.append(P->Name, NameLength);
    PutByte(Out, P->Kind);
    if (P->Kind == pkInteger) {
      Put32(Out, static_cast<uint32_t>(P->GetInteger(Component)));
    } else {
      const std::string Text = P->GetText(Component);
      if (Text.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("Stream write error");
      Put32(Out, static_cast<uint32_t>(Text.size()));
      Out += Text;
    }
  }
  // Texts that each fit can still add up to more than the 32-bit count of WriteBuffer can express.
  if (Out.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("Stream write error");
  Stream.WriteBuffer(Out.data(), static_cast<int32_t>(Out.size()));
}

// Properties that the record does not mention keep their current values.
void ReadComponent(TStream& Stream, TComponent& Component) {
  const int64_t Start = Stream.Position();
  std::vector<TPendingValue> Values;
  try {
    Values = ParseRecord(Stream, Component);
  } catch (const Exception&) {
    // Puts the stream back at the start of the record, so the caller can read the same bytes
    // another way.
    Stream.SetPosition(Start);
    throw;
  }
  // Setters run in the order of the record, not that of the property list.
  for (const TPendingValue& V : Values) {
    if (V.Info->Kind == pkInteger) {
      V.Info->SetInteger(Component, V.Integer);
    } else {
      V.Info->SetText(Component, V.Text);
    }
  }
}

}  // namespace norvane
