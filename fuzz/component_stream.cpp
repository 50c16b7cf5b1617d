// The component property stream reader on arbitrary bytes, for a plain TComponent, a
// TDCP_sha1 and a TDCP_blowfish. A record that is refused raises EReadError and leaves the
// component's properties and the stream position as they were; one that is accepted leaves
// the position at its end, never changes what Algorithm, HashSize, BlockSize and MaxKeySize
// read, and what WriteComponent then writes reads back into a fresh component unchanged.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_sha1.h"
#include "norvane/host/component.h"
#include "norvane/host/memory_stream.h"

using namespace norvane;
using norvane::fuzz::TInput;

namespace {

std::unique_ptr<TComponent> Make(uint8_t Kind) {
  switch (Kind % 3) {
    case 0:
      return std::make_unique<TComponent>();
    case 1:
      return std::make_unique<TDCP_sha1>();
    default:
      return std::make_unique<TDCP_blowfish>();
  }
}

// Every published property's value, as the component reads it.
std::vector<std::string> Snapshot(const TComponent& C) {
  std::vector<std::string> Values;
  for (const TPropertyInfo* P : C.PublishedProperties()) {
    Values.push_back(P->Kind == pkInteger ? std::to_string(P->GetInteger(C)) : P->GetText(C));
  }
  return Values;
}

std::string Written(const TComponent& C) {
  TMemoryStream S;
  WriteComponent(S, C);
  return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  norvane::fuzz::TAllocationCap Cap;
  TInput In(Data, Size);
  const uint8_t Kind = In.Byte();
  // Bytes before the record, to check that reading starts at the position.
  const std::string Prefix = In.Text(In.Byte() % 4);
  const std::string Record = In.Rest();

  std::unique_ptr<TComponent> C = Make(Kind);
  C->SetName("before");
  C->SetTag(-7);
  const std::vector<std::string> Before = Snapshot(*C);

  TMemoryStream S;
  S.WriteBuffer(Prefix.data(), static_cast<int32_t>(Prefix.size()));
  S.WriteBuffer(Record.data(), static_cast<int32_t>(Record.size()));
  S.SetPosition(static_cast<int64_t>(Prefix.size()));
  try {
    ReadComponent(S, *C);
  } catch (const EReadError&) {
    FUZZ_CHECK(Snapshot(*C) == Before);
    FUZZ_CHECK(S.Position() == static_cast<int64_t>(Prefix.size()));
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Any other norvane::Exception escapes and is reported: a malformed record is EReadError.

  const int64_t End = S.Position();
  FUZZ_CHECK(End > static_cast<int64_t>(Prefix.size()) && End <= S.Size());
  if (auto* Hash = dynamic_cast<TDCP_sha1*>(C.get())) {
    FUZZ_CHECK(Hash->Algorithm() == "SHA1" && Hash->HashSize() == 160);
  }
  if (auto* Cipher = dynamic_cast<TDCP_blowfish*>(C.get())) {
    FUZZ_CHECK(Cipher->Algorithm() == "Blowfish" && Cipher->BlockSize() == 64 &&
               Cipher->MaxKeySize() == 448);
  }

  // What the component now writes reads back into a fresh one as the same record.
  const std::string Out = Written(*C);
  std::unique_ptr<TComponent> Fresh = Make(Kind);
  TMemoryStream Back;
  Back.WriteBuffer(Out.data(), static_cast<int32_t>(Out.size()));
  Back.SetPosition(0);
  ReadComponent(Back, *Fresh);
  FUZZ_CHECK(Back.Position() == Back.Size());
  FUZZ_CHECK(Snapshot(*Fresh) == Snapshot(*C));
  FUZZ_CHECK(Written(*Fresh) == Out);
  return 0;
}
