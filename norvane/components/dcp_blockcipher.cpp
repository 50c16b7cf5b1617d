#include "norvane/components/dcp_blockcipher.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "norvane/components/dcp_sha1.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

const TPropertyInfo kBlockCipherProperties[] = {
    {"Algorithm", pkText, nullptr, nullptr,
     [](const TComponent& C) { return static_cast<const TDCP_blockcipher&>(C).Algorithm(); },
     [](TComponent& C, const std::string& V) {
       static_cast<TDCP_blockcipher&>(C).SetAlgorithm(V);
     }},
    {"BlockSize", pkInteger,
     [](const TComponent& C) { return static_cast<const TDCP_blockcipher&>(C).BlockSize(); },
     [](TComponent& C, int32_t V) { static_cast<TDCP_blockcipher&>(C).SetBlockSize(V); }, nullptr,
     nullptr},
    {"MaxKeySize", pkInteger,
     [](const TComponent& C) { return static_cast<const TDCP_blockcipher&>(C).MaxKeySize(); },
     [](TComponent& C, int32_t V) { static_cast<TDCP_blockcipher&>(C).SetMaxKeySize(V); }, nullptr,
     nullptr},
};

// Fills a digest buffer with 0xFF when it goes out of scope, also when Init raises.
struct TDigestWipe {
  std::vector<uint8_t>& Bytes;
  ~TDigestWipe() { detail::SecureWipe(Bytes.data(), Bytes.size(), 0xFF); }
};

}  // namespace

TDCP_blockcipher::TDCP_blockcipher(TComponent* AOwner) : TComponent(AOwner) {}

TDCP_blockcipher::~TDCP_blockcipher() = default;

void TDCP_blockcipher::GetProperties(TPropertyList& List) const {
  TComponent::GetProperties(List);
  for (const TPropertyInfo& P : kBlockCipherProperties) List.push_back(&P);
}

void TDCP_blockcipher::InitStr(const std::string& Key) {
  // The temporary hash is owned by this component while it lives, and leaves it when the
  // unique_ptr frees it.
  auto Hash = std::make_unique<TDCP_sha1>(this);
  Hash->Init();
  Hash->UpdateStr(Key);
  std::vector<uint8_t> Digest(static_cast<size_t>(Hash->HashSize() / 8));
  TDigestWipe Wipe{Digest};
  Hash->Final(Digest.data());
  Init(Digest.data(), std::min(MaxKeySizeValue, Hash->HashSize()), nullptr);
}

}  // namespace norvane
