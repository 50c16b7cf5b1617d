#include "norvane/components/dcp_hash.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace norvane {

namespace {

const TPropertyInfo kHashProperties[] = {
    {"Algorithm", pkText, nullptr, nullptr,
     [](const TComponent& C) { return static_cast<const TDCP_hash&>(C).Algorithm(); },
     [](TComponent& C, const std::string& V) { static_cast<TDCP_hash&>(C).SetAlgorithm(V); }},
    {"HashSize", pkInteger,
     [](const TComponent& C) { return static_cast<const TDCP_hash&>(C).HashSize(); },
     [](TComponent& C, int32_t V) { static_cast<TDCP_hash&>(C).SetHashSize(V); }, nullptr, nullptr},
};

}  // namespace

TDCP_hash::TDCP_hash(TComponent* AOwner) : TComponent(AOwner) {}

void TDCP_hash::UpdateStr(const std::string& Text) {
  // One Update for any text below 2 GiB (an empty one included, so the state check runs);
  // a longer text goes in pieces that fit the 32-bit size, which hashes the same bytes.
  const char* Data = Text.data();
  size_t Remaining = Text.size();
  do {
    const size_t Piece = std::min<size_t>(Remaining, INT32_MAX);
    Update(Data, static_cast<int32_t>(Piece));
    Data += Piece;
    Remaining -= Piece;
  } while (Remaining > 0);
}

void TDCP_hash::GetProperties(TPropertyList& List) const {
  TComponent::GetProperties(List);
  for (const TPropertyInfo& P : kHashProperties) List.push_back(&P);
}

}  // namespace norvane
