// SHA-1 fed in pieces: the input names the piece sizes (crossing, reaching and stopping
// short of the 64-byte block boundary), which go through Update or UpdateStr, mixed with
// empty and negative-size calls. The digest must equal that of one call with the whole
// message and that of OpenSSL; afterwards the hash must refuse more data until Init.
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "norvane/components/dcp_sha1.h"

using norvane::TDCP_sha1;
using norvane::fuzz::TInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  norvane::fuzz::TAllocationCap Cap;
  TInput In(Data, Size);
  const uint8_t PieceCount = In.Byte() % 16;
  std::vector<uint8_t> Pieces;
  for (uint8_t i = 0; i < PieceCount; ++i) Pieces.push_back(In.Byte());
  const std::string Message = In.Rest();

  uint8_t Expected[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(Message.data()), Message.size(), Expected);

  uint8_t Whole[20];
  TDCP_sha1 One;
  One.Init();
  One.Update(Message.data(), static_cast<int32_t>(Message.size()));
  One.Final(Whole);
  FUZZ_CHECK(std::memcmp(Whole, Expected, 20) == 0);

  TDCP_sha1 Hash;
  Hash.Init();
  size_t Done = 0;
  for (const uint8_t Piece : Pieces) {
    // Bit 7 of a piece byte selects UpdateStr; the low bits are the size.
    const size_t Want = Piece & 0x7F;
    const size_t n = Want < Message.size() - Done ? Want : Message.size() - Done;
    if ((Piece & 0x80) != 0) {
      Hash.UpdateStr(Message.substr(Done, n));
    } else {
      Hash.Update(Message.data() + Done, static_cast<int32_t>(n));
    }
    Done += n;
    // Empty and negative sizes read nothing and change nothing.
    Hash.Update(Message.data(), 0);
    Hash.Update(Message.data(), -static_cast<int32_t>(Piece));
  }
  Hash.Update(Message.data() + Done, static_cast<int32_t>(Message.size() - Done));
  uint8_t Pieced[20];
  Hash.Final(Pieced);
  FUZZ_CHECK(std::memcmp(Pieced, Expected, 20) == 0);

  // Final burns the hash: more data, or a second Final, is refused until the next Init.
  uint8_t Untouched[20];
  std::memset(Untouched, 0xA5, sizeof Untouched);
  bool Refused = false;
  try {
    Hash.Final(Untouched);
  } catch (const norvane::Exception& e) {
    Refused = e.Message() == "SHA1: Not initialized";
  }
  FUZZ_CHECK(Refused);
  FUZZ_CHECK(Untouched[0] == 0xA5 && Untouched[19] == 0xA5);
  FUZZ_CHECK(Hash.HashSize() == 160 && Hash.Algorithm() == "SHA1");
  return 0;
}
