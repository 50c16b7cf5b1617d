// The C interface of TDCP_sha1, TDCP_blowfish and the static table.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "norvane/capi/capi_status.h"
#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_sha1.h"
#include "norvane/core/static_table.h"

// The handle is the component itself, extended by a copy of its state for nv_sha1_clone.
struct nv_sha1 : norvane::TDCP_sha1 {
  // Takes no arguments, so both new nv_sha1 and the local object in nv_sha1_digest can be built
  // the same way.
  nv_sha1() : TDCP_sha1(nullptr) {}
  // Copies the running state field by field, so source and copy can then take different data and
  // give different digests. A state field added to the base class must be added here too, or
  // clones would silently miss it.
  void CopyStateFrom(const nv_sha1& Source) {
    IsInitialized = Source.IsInitialized;
    BitCountHigh = Source.BitCountHigh;
    BitCountLow = Source.BitCountLow;
    BlockFill = Source.BlockFill;
    std::memcpy(ChainWords, Source.ChainWords, sizeof ChainWords);
    std::memcpy(BlockBuffer, Source.BlockBuffer, sizeof BlockBuffer);
  }
};

// Holds the cipher by value, so deleting the handle also destroys the cipher. The C side sees only
// a pointer to this struct.
struct nv_blowfish {
  norvane::TDCP_blowfish Cipher{nullptr};
};

namespace {

using norvane::capi::Fail;
using norvane::capi::Guard;

int InvalidArgument(const char* What) {
  return Fail(NV_E_INVALID_ARGUMENT, What);
}

// Sizes above the components' signed 32-bit counts go in pieces of this many bytes, a
// multiple of the block size, so chained modes continue across the pieces.
constexpr size_t Piece = size_t{1} << 30;

// Splits Len bytes into consecutive calls of Step, moving both pointers on by the same amount. A
// length of 2^31 + 5 gives Size values of 2^30, 2^30 and 5. Only the last piece can be shorter
// than Piece.
template <class TStep>
void InPieces(const void* In, void* Out, size_t Len, TStep Step) {
  const auto* Source = static_cast<const uint8_t*>(In);
  auto* Dest = static_cast<uint8_t*>(Out);
  // The body runs once before Len is tested, so a length of zero would still call Step. Callers
  // handle zero themselves and come here with at least one byte.
  do {
    const size_t Now = std::min(Len, Piece);
    // The cast cannot lose bits, as Now is at most 2^30 and int32_t reaches 2^31 - 1.
    Step(Source, Dest, static_cast<int32_t>(Now));
    Source += Now;
    Dest += Now;
    Len -= Now;
  } while (Len != 0);
}

// Null pointers are accepted only with a length of zero, where no byte is read or written.
bool DataOk(const void* In, const void* Out, size_t Len) {
  return Len == 0 || (In != nullptr && Out != nullptr);
}

}  // namespace

extern "C" {

// The new hash is already initialised, so the caller can go straight to nv_sha1_update. *out is
// cleared first and set only as the last step, so a caller never sees a half-prepared handle.
int NV_CALL nv_sha1_create(nv_sha1** out) {
  if (out == nullptr) return InvalidArgument("out is NULL");
  *out = nullptr;
  return Guard([&] {
    auto* Hash = new nv_sha1;
    Hash->Init();
    *out = Hash;
    return NV_OK;
  });
}

// Burns the state before the memory is released. NULL is accepted and does nothing, as delete
// ignores it.
int NV_CALL nv_sha1_destroy(nv_sha1* hash) {
  if (hash != nullptr) hash->Burn();
  delete hash;
  return NV_OK;
}

// Gives an independent copy that the caller must destroy separately. Cloning after a common prefix
// lets several messages share the work done on it. Init is not called, because CopyStateFrom sets
// the state, including whether the source was initialised.
int NV_CALL nv_sha1_clone(const nv_sha1* source, nv_sha1** out) {
  if (source == nullptr || out == nullptr) return InvalidArgument("A required argument is NULL");
  *out = nullptr;
  return Guard([&] {
    auto* Hash = new nv_sha1;
    Hash->CopyStateFrom(*source);
    *out = Hash;
    return NV_OK;
  });
}

int NV_CALL nv_sha1_init(nv_sha1* hash) {
  if (hash == nullptr) return InvalidArgument("hash is NULL");
  return Guard([&] {
    hash->Init();
    return NV_OK;
  });
}

// Can be called repeatedly, with the data in any split. NULL data is accepted only when len is
// zero.
int NV_CALL nv_sha1_update(nv_sha1* hash, const void* data, size_t len) {
  if (hash == nullptr || (data == nullptr && len != 0))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    if (len == 0) {
      hash->Update(data, 0);  // still reports a hash that is not initialised
      return NV_OK;
    }
    // InPieces wants a writable destination, so the input is passed twice and its const is cast
    // away. The lambda ignores the second pointer, so the caller's data is never written.
    InPieces(data, const_cast<void*>(data), len,
             [&](const uint8_t* In, uint8_t*, int32_t Size) { hash->Update(In, Size); });
    return NV_OK;
  });
}

// The 20 in the parameter is not enforced by the language, since an array parameter is just a
// pointer. The caller must supply room for all 20 bytes.
int NV_CALL nv_sha1_final(nv_sha1* hash, uint8_t digest[20]) {
  if (hash == nullptr || digest == nullptr) return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    hash->Final(digest);
    return NV_OK;
  });
}

int NV_CALL nv_sha1_burn(nv_sha1* hash) {
  if (hash == nullptr) return InvalidArgument("hash is NULL");
  return Guard([&] {
    hash->Burn();
    return NV_OK;
  });
}

// Hashes one complete message with a local object, so there is no handle to create or destroy.
// Empty input skips the update and goes from Init directly to Final.
int NV_CALL nv_sha1_digest(const void* data, size_t len, uint8_t digest[20]) {
  if ((data == nullptr && len != 0) || digest == nullptr)
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    nv_sha1 Hash;
    Hash.Init();
    if (len != 0)
      InPieces(data, const_cast<void*>(data), len,
               [&](const uint8_t* In, uint8_t*, int32_t Size) { Hash.Update(In, Size); });
    Hash.Final(digest);
    return NV_OK;
  });
}

// Unlike nv_sha1_create, this does not initialise the object. The caller must set a key with
// nv_blowfish_init or nv_blowfish_init_str before using the cipher.
int NV_CALL nv_blowfish_create(nv_blowfish** out) {
  if (out == nullptr) return InvalidArgument("out is NULL");
  *out = nullptr;
  return Guard([&] {
    *out = new nv_blowfish;
    return NV_OK;
  });
}

int NV_CALL nv_blowfish_destroy(nv_blowfish* cipher) {
  delete cipher;
  return NV_OK;
}

// A NULL key is refused only when key_bits is positive. Other sizes, and a NULL iv, are passed on
// for the component to handle.
int NV_CALL nv_blowfish_init(nv_blowfish* cipher, const void* key, int32_t key_bits,
                             const uint8_t* iv) {
  if (cipher == nullptr || (key == nullptr && key_bits > 0))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    cipher->Cipher.Init(key, key_bits, iv);
    return NV_OK;
  });
}

int NV_CALL nv_blowfish_init_str(nv_blowfish* cipher, const void* passphrase, size_t len) {
  if (cipher == nullptr || (passphrase == nullptr && len != 0))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    // Text is built from pointer and length, so the passphrase needs no closing zero. It lives
    // until the lambda ends, which keeps it valid throughout InitStr.
    norvane::capi::TSecretText Text(passphrase, len);
    cipher->Cipher.InitStr(Text.Get());
    return NV_OK;
  });
}

int NV_CALL nv_blowfish_reset(nv_blowfish* cipher) {
  if (cipher == nullptr) return InvalidArgument("cipher is NULL");
  return Guard([&] {
    cipher->Cipher.Reset();
    return NV_OK;
  });
}

int NV_CALL nv_blowfish_burn(nv_blowfish* cipher) {
  if (cipher == nullptr) return InvalidArgument("cipher is NULL");
  return Guard([&] {
    cipher->Cipher.Burn();
    return NV_OK;
  });
}

// Takes no length, so in and out must both be non-null on every call.
int NV_CALL nv_blowfish_encrypt_ecb(nv_blowfish* cipher, const void* in, void* out) {
  if (cipher == nullptr || in == nullptr || out == nullptr)
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    cipher->Cipher.EncryptECB(in, out);
    return NV_OK;
  });
}

int NV_CALL nv_blowfish_decrypt_ecb(nv_blowfish* cipher, const void* in, void* out) {
  if (cipher == nullptr || in == nullptr || out == nullptr)
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    cipher->Cipher.DecryptECB(in, out);
    return NV_OK;
  });
}

}  // extern "C"

namespace {

// The multi-byte modes: Len bytes (Blocks blocks for ECB) in pieces through Step.
template <class TStep>
int Modes(nv_blowfish* cipher, const void* in, void* out, size_t len, TStep Step) {
  // Checked before Guard is entered, so the lambdas below can rely on a valid cipher and, for a
  // non-zero len, on both buffers.
  if (cipher == nullptr || !DataOk(in, out, len))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    if (len == 0) {
      Step(cipher->Cipher, in, out, 0);  // still reports a cipher that is not initialised
      return NV_OK;
    }
    // All pieces go to the same cipher object in order, so chaining state left by one piece is
    // there for the next.
    InPieces(in, out, len, [&](const uint8_t* Source, uint8_t* Dest, int32_t Size) {
      Step(cipher->Cipher, Source, Dest, Size);
    });
    return NV_OK;
  });
}

int EcbBlocks(nv_blowfish* cipher, const void* in, void* out, size_t blocks, bool Encrypt) {
  // Keeps blocks * 8 from wrapping. With a 64-bit size_t, 2^61 blocks would become 0 bytes and
  // pass as an empty call; the limit is 2^61 - 1.
  if (blocks > std::numeric_limits<size_t>::max() / 8) return InvalidArgument("Too many blocks");
  // Blocks are turned into bytes for the shared splitting and back again in the step: 3 blocks
  // become 24 bytes, then 24 / 8 = 3. The division is exact because the total and Piece are both
  // multiples of 8.
  return Modes(cipher, in, out, blocks * 8,
               [Encrypt](norvane::TDCP_blowfish& C, const void* S, void* D, int32_t Size) {
                 // in and out may be NULL here, so the zero-block call gets a local buffer
                 // instead.
                 if (Size == 0) {
                   // A call with no block must still report a cipher that is not initialised.
                   uint8_t Block[8] = {};
                   if (Encrypt)
                     C.EncryptECBBlocks(Block, Block, 0);
                   else
                     C.DecryptECBBlocks(Block, Block, 0);
                   return;
                 }
                 if (Encrypt)
                   C.EncryptECBBlocks(S, D, Size / 8);
                 else
                   C.DecryptECBBlocks(S, D, Size / 8);
               });
}

}  // namespace

extern "C" {

int NV_CALL nv_blowfish_encrypt_ecb_blocks(nv_blowfish* cipher, const void* in, void* out,
                                           size_t blocks) {
  return EcbBlocks(cipher, in, out, blocks, true);
}

int NV_CALL nv_blowfish_decrypt_ecb_blocks(nv_blowfish* cipher, const void* in, void* out,
                                           size_t blocks) {
  return EcbBlocks(cipher, in, out, blocks, false);
}

// len counts bytes and is not checked against the block size here. If it is no multiple of 8, only
// the last piece carries the remainder.
int NV_CALL nv_blowfish_encrypt_cbc(nv_blowfish* cipher, const void* in, void* out, size_t len) {
  return Modes(cipher, in, out, len,
               [](norvane::TDCP_blowfish& C, const void* S, void* D, int32_t Size) {
                 C.EncryptCBC(S, D, Size);
               });
}

int NV_CALL nv_blowfish_decrypt_cbc(nv_blowfish* cipher, const void* in, void* out, size_t len) {
  return Modes(cipher, in, out, len,
               [](norvane::TDCP_blowfish& C, const void* S, void* D, int32_t Size) {
                 C.DecryptCBC(S, D, Size);
               });
}

int NV_CALL nv_blowfish_encrypt_cfb8(nv_blowfish* cipher, const void* in, void* out, size_t len) {
  return Modes(cipher, in, out, len,
               [](norvane::TDCP_blowfish& C, const void* S, void* D, int32_t Size) {
                 C.EncryptCFB(S, D, Size);
               });
}

int NV_CALL nv_blowfish_decrypt_cfb8(nv_blowfish* cipher, const void* in, void* out, size_t len) {
  return Modes(cipher, in, out, len,
               [](norvane::TDCP_blowfish& C, const void* S, void* D, int32_t Size) {
                 C.DecryptCFB(S, D, Size);
               });
}

// Value is written only on success.
int NV_CALL nv_table_cell(uint32_t row, uint32_t col, uint16_t* value) {
  if (value == nullptr) return InvalidArgument("value is NULL");
  // Without the column limit, row 0 with column 256 would read the same cell as row 1 with column
  // 0. Within the limits the index runs from 0 to 65535; row 2, column 5 gives 517.
  if (row > 255 || col > 255) return InvalidArgument("Row and column must be 0 to 255");
  *value = norvane::FMem[row * 256 + col];
  return NV_OK;
}

int NV_CALL nv_table_save(const char* path) {
  if (path == nullptr) return InvalidArgument("path is NULL");
  return Guard([&] {
    const norvane::TStaticTable Table;
    // SaveToFile reports failure by its result, which is turned into a status here with the path
    // in the message.
    if (!Table.SaveToFile(path))
      return Fail(NV_E_FILE, std::string("Cannot write the table file \"") + path + "\"");
    return NV_OK;
  });
}

}  // extern "C"
