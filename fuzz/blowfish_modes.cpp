// Blowfish in CBC and 8-bit CFB: the input gives the key (raw bytes, or a text for
// InitStr), an optional vector, piece sizes and the data. Enciphering in pieces must give
// the bytes of one call, both must match OpenSSL's Blowfish (CBC over whole blocks, a tail
// of r bytes as the exclusive-or with the first r bytes of the enciphered chaining vector,
// CFB8 built from OpenSSL's block function), and deciphering after Reset must give the data
// back, also in place. Key sizes outside 8..448 bits in steps of 8 must be refused.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "norvane/components/dcp_blowfish.h"
#include "norvane/host/format.h"

using norvane::TDCP_blowfish;
using norvane::fuzz::TInput;
using Bytes = std::vector<uint8_t>;

namespace {

// The reference: OpenSSL's key schedule and block function.
struct TReference {
  BF_KEY Key;
  uint8_t Chain[8];

  void Block(uint8_t* b) const {
    uint8_t out[8];
    BF_ecb_encrypt(b, out, &Key, BF_ENCRYPT);
    std::memcpy(b, out, 8);
  }
  Bytes EncryptCBC(const Bytes& In) {
    Bytes Out(In.size());
    const size_t Whole = In.size() / 8 * 8;
    for (size_t i = 0; i < Whole; i += 8) {
      for (int j = 0; j < 8; ++j) Chain[j] ^= In[i + j];
      Block(Chain);
      std::memcpy(&Out[i], Chain, 8);
    }
    uint8_t t[8];
    std::memcpy(t, Chain, 8);
    Block(t);
    for (size_t i = Whole; i < In.size(); ++i) Out[i] = In[i] ^ t[i - Whole];
    return Out;
  }
  Bytes EncryptCFB8(const Bytes& In) {
    Bytes Out(In.size());
    for (size_t i = 0; i < In.size(); ++i) {
      uint8_t t[8];
      std::memcpy(t, Chain, 8);
      Block(t);
      Out[i] = In[i] ^ t[0];
      std::memmove(Chain, Chain + 1, 7);
      Chain[7] = Out[i];
    }
    return Out;
  }
};

// Runs Op over Data in the given pieces (the last piece takes what is left), in place.
template <class Op>
void InPieces(Bytes& Data, const std::vector<size_t>& Pieces, Op&& Run) {
  size_t Done = 0;
  for (size_t Piece : Pieces) {
    const size_t n = Piece < Data.size() - Done ? Piece : Data.size() - Done;
    Run(Data.data() + Done, static_cast<int32_t>(n));
    Done += n;
  }
  Run(Data.data() + Done, static_cast<int32_t>(Data.size() - Done));
}

bool RaisesMessage(const std::string& Expected, void (*Body)(TDCP_blowfish&), TDCP_blowfish& C) {
  try {
    Body(C);
  } catch (const norvane::Exception& e) {
    return e.Message() == Expected;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  norvane::fuzz::TAllocationCap Cap;
  TInput In(Data, Size);
  const uint8_t KeyByte = In.Byte();
  const bool TextKey = (KeyByte & 0x80) != 0;
  // Raw keys: bits 0-5 give the byte count (0 to 63, so too long and empty keys occur);
  // bit 6 adds 4 bits, which makes the size no multiple of 8.
  const std::string Key = TextKey ? In.ShortText(64) : In.Text(KeyByte & 0x3F);
  const int32_t KeyBits = static_cast<int32_t>(Key.size() * 8) + ((KeyByte & 0x40) ? 4 : 0);
  const bool HasVector = In.Flag();
  const std::string Vector = In.Text(8);
  const uint8_t PieceCount = In.Byte() % 8;
  std::vector<size_t> Pieces;
  for (uint8_t i = 0; i < PieceCount; ++i) Pieces.push_back(In.Byte());
  const std::string Rest = In.Rest();
  const Bytes Plain(Rest.begin(), Rest.end());
  const bool UseVector = HasVector && Vector.size() == 8;

  TDCP_blowfish Cipher;
  uint8_t Digest[20];
  const uint8_t* RawKey = reinterpret_cast<const uint8_t*>(Key.data());
  int RawBytes = static_cast<int>(Key.size());
  if (TextKey) {
    Cipher.InitStr(Key);
    SHA1(reinterpret_cast<const unsigned char*>(Key.data()), Key.size(), Digest);
    RawKey = Digest;
    RawBytes = 20;
  } else {
    const bool Acceptable = KeyBits >= 8 && KeyBits <= 448 && KeyBits % 8 == 0;
    try {
      Cipher.Init(Key.data(), KeyBits, UseVector ? Vector.data() : nullptr);
      FUZZ_CHECK(Acceptable);
    } catch (const norvane::Exception& e) {
      FUZZ_CHECK(!Acceptable);
      FUZZ_CHECK(e.Message() == norvane::Format("Blowfish: Invalid key size - %d", {KeyBits}));
      const std::string NotInitialized = "Blowfish: Not initialized";
      FUZZ_CHECK(RaisesMessage(
          NotInitialized,
          [](TDCP_blowfish& C) {
            uint8_t b[8] = {};
            C.EncryptCBC(b, b, 8);
          },
          Cipher));
      FUZZ_CHECK(RaisesMessage(
          NotInitialized,
          [](TDCP_blowfish& C) {
            uint8_t b[1] = {};
            C.DecryptCFB(b, b, 1);
          },
          Cipher));
      return 0;
    }
  }

  TReference Ref;
  BF_set_key(&Ref.Key, RawBytes, RawKey);
  uint8_t Start[8];
  if (UseVector && !TextKey) {
    std::memcpy(Start, Vector.data(), 8);
  } else {
    std::memset(Start, 0xFF, 8);
    Ref.Block(Start);
  }

  // CBC: one call, pieces of whole blocks, OpenSSL, and back.
  const int32_t n = static_cast<int32_t>(Plain.size());
  Bytes Once(Plain.size());
  Cipher.EncryptCBC(Plain.data(), Once.data(), n);
  std::memcpy(Ref.Chain, Start, 8);
  FUZZ_CHECK(Once == Ref.EncryptCBC(Plain));
  std::vector<size_t> BlockPieces;
  for (size_t p : Pieces) BlockPieces.push_back(p / 8 * 8);
  Cipher.Reset();
  Bytes Pieced = Plain;
  InPieces(Pieced, BlockPieces, [&](uint8_t* p, int32_t k) { Cipher.EncryptCBC(p, p, k); });
  FUZZ_CHECK(Pieced == Once);
  Cipher.Reset();
  InPieces(Pieced, BlockPieces, [&](uint8_t* p, int32_t k) { Cipher.DecryptCBC(p, p, k); });
  FUZZ_CHECK(Pieced == Plain);

  // CFB8: pieces of any size give the bytes of one call.
  Cipher.Reset();
  Cipher.EncryptCFB(Plain.data(), Once.data(), n);
  std::memcpy(Ref.Chain, Start, 8);
  FUZZ_CHECK(Once == Ref.EncryptCFB8(Plain));
  Cipher.Reset();
  Pieced = Plain;
  InPieces(Pieced, Pieces, [&](uint8_t* p, int32_t k) { Cipher.EncryptCFB(p, p, k); });
  FUZZ_CHECK(Pieced == Once);
  Cipher.Reset();
  InPieces(Pieced, Pieces, [&](uint8_t* p, int32_t k) { Cipher.DecryptCFB(p, p, k); });
  FUZZ_CHECK(Pieced == Plain);

  // ECB never touches the chaining vector: after ECB calls, CBC continues as before.
  Cipher.Reset();
  uint8_t Block[8] = {};
  if (!Plain.empty()) std::memcpy(Block, Plain.data(), Plain.size() < 8 ? Plain.size() : 8);
  uint8_t Enc[8], Dec[8];
  Cipher.EncryptECB(Block, Enc);
  Cipher.DecryptECB(Enc, Dec);
  FUZZ_CHECK(std::memcmp(Dec, Block, 8) == 0);
  uint8_t RefBlock[8];
  std::memcpy(RefBlock, Block, 8);
  Ref.Block(RefBlock);
  FUZZ_CHECK(std::memcmp(Enc, RefBlock, 8) == 0);
  Cipher.EncryptCBC(Plain.data(), Once.data(), n);
  std::memcpy(Ref.Chain, Start, 8);
  FUZZ_CHECK(Once == Ref.EncryptCBC(Plain));

  // Burn ends it all.
  Cipher.Burn();
  FUZZ_CHECK(RaisesMessage(
      "Blowfish: Not initialized",
      [](TDCP_blowfish& C) {
        uint8_t b[8] = {};
        C.EncryptECB(b, b);
      },
      Cipher));
  return 0;
}
