/*
 * Tests the Blowfish component through its public calls, with a derived probe class that exposes
 * the key tables and the chaining state. The first part follows a cipher's life: which key sizes
 * are taken, what a rejected or burnt key leaves behind, and what the modes do without a key. The
 * second compares ECB, CBC and 8-bit CFB with Nettle and, where its legacy provider loads,
 * OpenSSL; these tests are built only when the peers are present. The last part covers work in
 * place and keys made from text. Chained calls advance the cipher's vector, so the tests call
 * Reset or Init before each independent run.
 */
#include "norvane/components/dcp_blowfish.h"

#include <gtest/gtest.h>
#if NORVANE_HAVE_PEERS
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#endif

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "norvane/host/exception.h"
#include "tests/components/vector_file.h"

namespace norvane {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FromHex;
using test::ToHex;

// Reads the protected state.
class TBlowfishProbe : public TDCP_blowfish {
 public:
  using TDCP_blowfish::ChainVector;
  using TDCP_blowfish::DiscardNumber;
  using TDCP_blowfish::DiscardText;
  using TDCP_blowfish::IsInitialized;
  using TDCP_blowfish::PArray;
  using TDCP_blowfish::StartVector;
  using TDCP_blowfish::SubstBoxes;

  Bytes Chain() const { return Bytes(ChainVector, ChainVector + 8); }
  Bytes Start() const { return Bytes(StartVector, StartVector + 8); }
  // True when both key tables and both vectors hold nothing but 0xFF. The sizeof expressions rely
  // on the tables being arrays in the base class; for pointers they would cover only a few bytes.
  bool AllBurnt() const {
    const auto Ff = [](const void* p, size_t n) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0xFF) return false;
      }
      return true;
    };
    return Ff(SubstBoxes, sizeof SubstBoxes) && Ff(PArray, sizeof PArray) && Ff(StartVector, 8) &&
           Ff(ChainVector, 8);
  }
};

Bytes RandomBytes(std::mt19937& Rng, size_t n) {
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(Rng());
  return b;
}

#if NORVANE_HAVE_PEERS
// Nettle's Blowfish as an independent peer (keys of 64 to 448 bits).
class NettleBlowfish {
 public:
  explicit NettleBlowfish(const Bytes& Key) {
    // The return value only flags weak keys; the context is keyed either way.
    (void)blowfish_set_key(&FCtx, Key.size(), Key.data());
  }
  // Nettle takes whole blocks only, so In must be a multiple of 8 bytes.
  Bytes Ecb(const Bytes& In, bool Encrypt) const {
    Bytes Out(In.size());
    if (Encrypt) {
      blowfish_encrypt(&FCtx, In.size(), Out.data(), In.data());
    } else {
      blowfish_decrypt(&FCtx, In.size(), Out.data(), In.data());
    }
    return Out;
  }
  // Iv is taken by value because Nettle advances it in place; the caller's copy stays usable for
  // the next comparison.
  Bytes Cbc(const Bytes& In, Bytes Iv, bool Encrypt) const {
    Bytes Out(In.size());
    if (Encrypt) {
      cbc_encrypt(&FCtx, &EncryptThunk, 8, Iv.data(), In.size(), Out.data(), In.data());
    } else {
      cbc_decrypt(&FCtx, &DecryptThunk, 8, Iv.data(), In.size(), Out.data(), In.data());
    }
    return Out;
  }
  // 8-bit CFB; Iv is advanced as Nettle advances it.
  Bytes Cfb8(const Bytes& In, Bytes& Iv, bool Encrypt) const {
    Bytes Out(In.size());
    if (Encrypt) {
      cfb8_encrypt(&FCtx, &EncryptThunk, 8, Iv.data(), In.size(), Out.data(), In.data());
    } else {
      // CFB deciphers with the forward cipher too, since the block function only makes the bytes
      // to XOR; hence EncryptThunk in both branches.
      cfb8_decrypt(&FCtx, &EncryptThunk, 8, Iv.data(), In.size(), Out.data(), In.data());
    }
    return Out;
  }

 private:
  // Nettle's mode functions call the cipher with an untyped context. A wrapper of exactly that
  // type avoids calling blowfish_encrypt through a cast function pointer, which is undefined.
  static void EncryptThunk(const void* Ctx, size_t n, uint8_t* Dst, const uint8_t* Src) {
    blowfish_encrypt(static_cast<const blowfish_ctx*>(Ctx), n, Dst, Src);
  }
  static void DecryptThunk(const void* Ctx, size_t n, uint8_t* Dst, const uint8_t* Src) {
    blowfish_decrypt(static_cast<const blowfish_ctx*>(Ctx), n, Dst, Src);
  }
  blowfish_ctx FCtx;
};

// OpenSSL's Blowfish through EVP, which needs the legacy provider in OpenSSL 3.
bool OpenSslBlowfishAvailable() {
  // Loaded once and unloaded at exit, so that the leak checker sees nothing left behind.
  struct Providers {
    OSSL_PROVIDER* Legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Once a provider is loaded explicitly, OpenSSL no longer loads the default one by itself, so
    // it has to be asked for as well.
    OSSL_PROVIDER* Default = OSSL_PROVIDER_load(nullptr, "default");
    ~Providers() {
      if (Default != nullptr) OSSL_PROVIDER_unload(Default);
      if (Legacy != nullptr) OSSL_PROVIDER_unload(Legacy);
    }
  };
  // Made on the first call; later calls only read the result.
  static const Providers Loaded;
  return Loaded.Legacy != nullptr && Loaded.Default != nullptr;
}

// Runs one message through EVP, and returns what was written. An empty Iv means a mode without
// one, as for BF-ECB.
Bytes OpenSslBlowfish(const char* Name, bool Encrypt, const Bytes& Key, const Bytes& Iv,
                      const Bytes& In) {
  EVP_CIPHER* Cipher = EVP_CIPHER_fetch(nullptr, Name, nullptr);
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  Bytes Out(In.size() + 16);
  int n1 = 0, n2 = 0;
  // The order matters: the first init picks the cipher and direction, then the key length is set,
  // and only then is the key given, as it is expanded at the length in force. The -1 keeps the
  // direction. Padding is off, so the output is as long as the input, which must be whole blocks.
  const bool Ok =
      Cipher != nullptr && Ctx != nullptr &&
      EVP_CipherInit_ex2(Ctx, Cipher, nullptr, nullptr, Encrypt ? 1 : 0, nullptr) == 1 &&
      EVP_CIPHER_CTX_set_key_length(Ctx, static_cast<int>(Key.size())) == 1 &&
      EVP_CipherInit_ex2(Ctx, nullptr, Key.data(), Iv.empty() ? nullptr : Iv.data(), -1, nullptr) ==
          1 &&
      EVP_CIPHER_CTX_set_padding(Ctx, 0) == 1 &&
      EVP_CipherUpdate(Ctx, Out.data(), &n1, In.data(), static_cast<int>(In.size())) == 1 &&
      EVP_CipherFinal_ex(Ctx, Out.data() + n1, &n2) == 1;
  // Both are released whatever step failed; OpenSSL accepts null in these two calls.
  EVP_CIPHER_CTX_free(Ctx);
  EVP_CIPHER_free(Cipher);
  EXPECT_TRUE(Ok) << Name;
  Out.resize(static_cast<size_t>(n1 + n2));
  return Out;
}
#endif

// Fails when nothing is thrown or the text differs. Exceptions of another type pass through and
// end the test.
void ExpectMessage(const std::function<void()>& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), Message);
  }
}

// --- Key set-up and state ------------------------------------------------------------------

TEST(BlowfishTest, KeySizeRule) {
  // 56 bytes are enough for 448 bits, the largest size accepted.
  const Bytes Key(56, 0x5A);
  // Sizes are in bits: multiples of 8 from 8 to 448 are taken.
  for (int32_t Size : {8, 64, 128, 160, 440, 448}) {
    SCOPED_TRACE(Size);
    TBlowfishProbe Cipher;
    Cipher.Init(Key.data(), Size, nullptr);
    EXPECT_TRUE(Cipher.IsInitialized);
  }
  // Each breaks the rule in some way: 0 and -8 are too small, 12 is not a multiple of 8, and 456
  // is one but exceeds 448.
  for (int32_t Size : {0, -8, 1, 12, 449, 456, INT32_MIN}) {
    SCOPED_TRACE(Size);
    TBlowfishProbe Cipher;
    Cipher.Init(Key.data(), 128, nullptr);
    // The earlier key is burnt before the size is checked.
    ExpectMessage([&] { Cipher.Init(Key.data(), Size, nullptr); },
                  "Blowfish: Invalid key size - " + std::to_string(Size));
    EXPECT_FALSE(Cipher.IsInitialized);
    EXPECT_TRUE(Cipher.AllBurnt());
  }
}

#if NORVANE_HAVE_PEERS
TEST(BlowfishTest, StartVectorIsTheEncipheredAllOnesBlockOrTheGivenOne) {
  const Bytes Key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  const Bytes Iv = FromHex("FEDCBA9876543210");
  TBlowfishProbe Cipher;
  Cipher.Init(Key.data(), 128, nullptr);
  // Without a vector, Init derives one by enciphering eight 0xFF bytes under the new key; the peer
  // computes the same block on its own.
  const Bytes Expected = NettleBlowfish(Key).Ecb(Bytes(8, 0xFF), true);
  EXPECT_EQ(Cipher.Start(), Expected);
  EXPECT_EQ(Cipher.Chain(), Expected);
  // A second Init on the same object replaces the derived vector by the given one, in both the
  // start and the chaining vector.
  Cipher.Init(Key.data(), 128, Iv.data());
  EXPECT_TRUE(Cipher.IsInitialized);
  EXPECT_EQ(Cipher.Start(), Iv);
  EXPECT_EQ(Cipher.Chain(), Iv);
}
#endif

TEST(BlowfishTest, BurnFillsTheKeyAndVectorsWithOnes) {
  TBlowfishProbe Cipher;
  EXPECT_FALSE(Cipher.IsInitialized);
  EXPECT_TRUE(Cipher.AllBurnt());  // a new cipher holds the burnt pattern
  const Bytes Key(16, 0x11);
  Cipher.Init(Key.data(), 128, nullptr);
  EXPECT_FALSE(Cipher.AllBurnt());
  Cipher.Burn();
  EXPECT_FALSE(Cipher.IsInitialized);
  EXPECT_TRUE(Cipher.AllBurnt());
  Cipher.Reset();  // no state check: copies the burnt pattern
  EXPECT_EQ(Cipher.Chain(), Bytes(8, 0xFF));
}

TEST(BlowfishTest, ModesRaiseNotInitializedAndWriteNothing) {
  // Three ways to be without a key: never given one, burnt, or left burnt by an Init that refused
  // its size.
  enum Setup { kFresh, kAfterBurn, kAfterRejectedInit };
  const Bytes Key(16, 0x22);
  for (Setup S : {kFresh, kAfterBurn, kAfterRejectedInit}) {
    SCOPED_TRACE(S);
    TBlowfishProbe Cipher;
    if (S == kAfterBurn) {
      Cipher.Init(Key.data(), 128, nullptr);
      Cipher.Burn();
    }
    if (S == kAfterRejectedInit) {
      Cipher.Init(Key.data(), 128, nullptr);
      EXPECT_THROW(Cipher.Init(Key.data(), 12, nullptr), Exception);
    }
    const Bytes In(16, 0x33);
    Bytes Out(16, 0xAB);
    const std::vector<std::function<void()>> Calls = {
        [&] { Cipher.EncryptECB(In.data(), Out.data()); },
        [&] { Cipher.DecryptECB(In.data(), Out.data()); },
        [&] { Cipher.EncryptCBC(In.data(), Out.data(), 16); },
        [&] { Cipher.DecryptCBC(In.data(), Out.data(), 16); },
        [&] { Cipher.EncryptCFB(In.data(), Out.data(), 16); },
        [&] { Cipher.DecryptCFB(In.data(), Out.data(), 16); },
    };
    for (const auto& Call : Calls) ExpectMessage(Call, "Blowfish: Not initialized");
    // The fill survives all six calls, so the check comes before any output is written.
    EXPECT_EQ(Out, Bytes(16, 0xAB));
    EXPECT_TRUE(Cipher.AllBurnt());
  }
}

// The setters take any value without effect on the cipher; the getters go on giving its fixed
// properties, in bits. The written values land in DiscardText and DiscardNumber, where 56 is the
// later of the two numbers.
TEST(BlowfishTest, PropertiesReadTheCipherWhateverIsWritten) {
  TBlowfishProbe Cipher;
  Cipher.SetAlgorithm("DES");
  Cipher.SetBlockSize(128);
  Cipher.SetMaxKeySize(56);
  EXPECT_EQ(Cipher.Algorithm(), "Blowfish");
  EXPECT_EQ(Cipher.BlockSize(), 64);
  EXPECT_EQ(Cipher.MaxKeySize(), 448);
  EXPECT_EQ(Cipher.DiscardText, "DES");
  EXPECT_EQ(Cipher.DiscardNumber, 56);
}

// --- Modes ---------------------------------------------------------------------------------

#if NORVANE_HAVE_PEERS
TEST(BlowfishTest, CbcChainsWholeBlocksAndXorsAPartialTail) {
  const Bytes Key = FromHex("00112233445566778899AABBCCDDEEFF");
  const Bytes Iv = FromHex("0102030405060708");
  const NettleBlowfish Peer(Key);
  std::mt19937 Rng(7);
  const Bytes Plain = RandomBytes(Rng, 24);
  // Covers no data, a tail without a whole block (5), whole blocks alone (8, 16) and both
  // together: 21 is two blocks and a tail of 5.
  for (int32_t Size : {-3, 0, 5, 8, 13, 16, 21}) {
    SCOPED_TRACE(Size);
    // What the rule gives, built from the peer's single-block encryption.
    const size_t n = Size > 0 ? static_cast<size_t>(Size) : 0;
    const size_t Whole = n / 8 * 8;
    // Bytes past Size keep 0xEE in the expected output, so writing too far shows up as a
    // difference.
    Bytes Expected(Plain.size(), 0xEE), Chain = Iv;
    for (size_t k = 0; k < Whole; k += 8) {
      Bytes T(8);
      for (size_t i = 0; i < 8; ++i) T[i] = Plain[k + i] ^ Chain[i];
      Chain = Peer.Ecb(T, true);
      std::copy(Chain.begin(), Chain.end(), Expected.begin() + static_cast<ptrdiff_t>(k));
    }
    // The tail is XORed with the encryption of the last ciphertext block, or of Iv when there was
    // no whole block, as for Size 5.
    const Bytes Pad = Peer.Ecb(Chain, true);
    for (size_t i = Whole; i < n; ++i) Expected[i] = Plain[i] ^ Pad[i - Whole];

    TBlowfishProbe Cipher;
    Cipher.Init(Key.data(), 128, Iv.data());
    Bytes Out(Plain.size(), 0xEE);
    Cipher.EncryptCBC(Plain.data(), Out.data(), Size);
    EXPECT_EQ(ToHex(Out), ToHex(Expected));
    // The tail leaves the vector alone: after 21 bytes it is still the second ciphertext block.
    EXPECT_EQ(Cipher.Chain(), Chain);
    Cipher.Reset();
    Bytes Back(Plain.size(), 0xEE);
    Cipher.DecryptCBC(Out.data(), Back.data(), Size);
    // Deciphering ends with the same vector, since it chains on the ciphertext it reads.
    EXPECT_EQ(Cipher.Chain(), Chain);
    for (size_t i = 0; i < Plain.size(); ++i) EXPECT_EQ(Back[i], i < n ? Plain[i] : 0xEE) << i;
  }
}

TEST(BlowfishTest, EcbAndCbcMatchOpenSslForKeysOf8To448Bits) {
  if (!OpenSslBlowfishAvailable()) GTEST_SKIP() << "OpenSSL's legacy provider is not loadable";
  std::mt19937 Rng(448);
  for (size_t KeyBytes = 1; KeyBytes <= 56; ++KeyBytes) {
    SCOPED_TRACE(KeyBytes);
    const Bytes Key = RandomBytes(Rng, KeyBytes), Iv = RandomBytes(Rng, 8);
    // 1 to 12 whole blocks, as the OpenSSL helper runs without padding.
    const Bytes Plain = RandomBytes(Rng, 8 * (1 + Rng() % 12));
    const int32_t Size = static_cast<int32_t>(Plain.size());
    TDCP_blowfish Cipher;
    Cipher.Init(Key.data(), static_cast<int32_t>(8 * KeyBytes), Iv.data());
    Bytes Ecb(Plain.size()), Cbc(Plain.size()), Back(Plain.size());
    for (size_t k = 0; k < Plain.size(); k += 8) Cipher.EncryptECB(&Plain[k], &Ecb[k]);
    Cipher.EncryptCBC(Plain.data(), Cbc.data(), Size);
    EXPECT_EQ(Ecb, OpenSslBlowfish("BF-ECB", true, Key, {}, Plain));
    EXPECT_EQ(Cbc, OpenSslBlowfish("BF-CBC", true, Key, Iv, Plain));
    // Returns the vector to the Iv given to Init, from which the enciphering started.
    Cipher.Reset();
    Cipher.DecryptCBC(Cbc.data(), Back.data(), Size);
    EXPECT_EQ(Back, Plain);
    // The peer also has to decipher the component's output, not only produce the same bytes.
    EXPECT_EQ(OpenSslBlowfish("BF-CBC", false, Key, Iv, Cbc), Plain);
  }
}

TEST(BlowfishTest, EcbAndCbcMatchNettleForKeysOf64To448Bits) {
  std::mt19937 Rng(64);
  // The range is that of Nettle's own limits. Shorter keys, which the component accepts, are left
  // to the OpenSSL test.
  for (size_t KeyBytes = BLOWFISH_MIN_KEY_SIZE; KeyBytes <= BLOWFISH_MAX_KEY_SIZE; ++KeyBytes) {
    SCOPED_TRACE(KeyBytes);
    const Bytes Key = RandomBytes(Rng, KeyBytes), Iv = RandomBytes(Rng, 8);
    const Bytes Plain = RandomBytes(Rng, 8 * (1 + Rng() % 12));
    const int32_t Size = static_cast<int32_t>(Plain.size());
    const NettleBlowfish Peer(Key);
    TDCP_blowfish Cipher;
    Cipher.Init(Key.data(), static_cast<int32_t>(8 * KeyBytes), Iv.data());
    Bytes Ecb(Plain.size()), Cbc(Plain.size()), Back(Plain.size());
    for (size_t k = 0; k < Plain.size(); k += 8) Cipher.EncryptECB(&Plain[k], &Ecb[k]);
    Cipher.EncryptCBC(Plain.data(), Cbc.data(), Size);
    EXPECT_EQ(Ecb, Peer.Ecb(Plain, true));
    EXPECT_EQ(Cbc, Peer.Cbc(Plain, Iv, true));
    // ECB doesn't use the chaining vector, so no Reset is needed before this loop.
    for (size_t k = 0; k < Plain.size(); k += 8) Cipher.DecryptECB(&Ecb[k], &Back[k]);
    EXPECT_EQ(Back, Plain);
    Cipher.Reset();
    Cipher.DecryptCBC(Cbc.data(), Back.data(), Size);
    EXPECT_EQ(Back, Plain);
  }
}

TEST(BlowfishTest, Cfb8MatchesNettleInOneCallAndInPieces) {
  std::mt19937 Rng(8);
  for (int Round = 0; Round < 20; ++Round) {
    // 0 to 48 added to 8 gives keys of 8 to 56 bytes, within Nettle's range.
    const size_t KeyBytes = 8 + Rng() % 49;
    const Bytes Key = RandomBytes(Rng, KeyBytes), Iv = RandomBytes(Rng, 8);
    const Bytes Plain = RandomBytes(Rng, Rng() % 200);
    SCOPED_TRACE(Plain.size());
    const NettleBlowfish Peer(Key);
    // Cfb8 advances this copy, which then serves as the expected chaining vector; Iv itself is
    // needed again below.
    Bytes PeerIv = Iv;
    const Bytes Expected = Peer.Cfb8(Plain, PeerIv, true);

    TBlowfishProbe Cipher;
    Cipher.Init(Key.data(), static_cast<int32_t>(8 * KeyBytes), Iv.data());
    Bytes Out(Plain.size());
    Cipher.EncryptCFB(Plain.data(), Out.data(), static_cast<int32_t>(Plain.size()));
    EXPECT_EQ(Out, Expected);
    EXPECT_EQ(Cipher.Chain(), PeerIv);

    // The same bytes in random pieces, and deciphered in other random pieces.
    Cipher.Reset();
    Bytes Pieces(Plain.size()), Back(Plain.size());
    for (size_t Pos = 0; Pos < Plain.size();) {
      // A draw of 0 makes an empty call, which must leave the vector as it is; Pos then doesn't
      // move and the loop draws again.
      const size_t n = std::min<size_t>(Rng() % 20, Plain.size() - Pos);
      Cipher.EncryptCFB(&Plain[Pos], &Pieces[Pos], static_cast<int32_t>(n));
      Pos += n;
    }
    EXPECT_EQ(Pieces, Expected);
    Cipher.Reset();
    // The cuts differ from those used for enciphering, so the result can't depend on where the
    // calls were split.
    for (size_t Pos = 0; Pos < Plain.size();) {
      const size_t n = std::min<size_t>(Rng() % 20, Plain.size() - Pos);
      Cipher.DecryptCFB(&Out[Pos], &Back[Pos], static_cast<int32_t>(n));
      Pos += n;
    }
    EXPECT_EQ(Back, Plain);
    // Enciphering and deciphering both feed ciphertext into the vector, so they end in the same
    // state.
    EXPECT_EQ(Cipher.Chain(), PeerIv);
    // A new copy, because PeerIv has already been advanced to the end of the message.
    Bytes PeerIv2 = Iv;
    EXPECT_EQ(Peer.Cfb8(Out, PeerIv2, false), Plain);
  }
}
#endif

// The four modes share one signature, so a table of member pointers runs them through the same
// check.
TEST(BlowfishTest, EveryModeWorksInPlace) {
  using Op = void (TDCP_blowfish::*)(const void*, void*, int32_t);
  struct ModeCase {
    const char* Name;
    Op Call;
  };
  const ModeCase Modes[] = {
      {"EncryptCBC", &TDCP_blowfish::EncryptCBC},
      {"DecryptCBC", &TDCP_blowfish::DecryptCBC},
      {"EncryptCFB", &TDCP_blowfish::EncryptCFB},
      {"DecryptCFB", &TDCP_blowfish::DecryptCFB},
  };
  std::mt19937 Rng(9);
  // 20 bytes of key are the 160 bits given to Init, and 45 bytes of data are five blocks and a
  // tail of 5.
  const Bytes Key = RandomBytes(Rng, 20), Data = RandomBytes(Rng, 45);
  for (const ModeCase& M : Modes) {
    SCOPED_TRACE(M.Name);
    // Two ciphers with the same key and derived vector: one object used twice would start its
    // second call from an advanced vector.
    TDCP_blowfish A, B;
    A.Init(Key.data(), 160, nullptr);
    B.Init(Key.data(), 160, nullptr);
    Bytes Apart(Data.size()), InPlace = Data;
    (A.*M.Call)(Data.data(), Apart.data(), 45);
    (B.*M.Call)(InPlace.data(), InPlace.data(), 45);
    EXPECT_EQ(InPlace, Apart);
  }
}

// --- InitStr -------------------------------------------------------------------------------

Bytes EncipherBlockUnderText(const std::string& Text) {
  // A new cipher for each text, so the result depends on the text alone. The literal is exactly 8
  // characters, one block, and stays the same so that outputs differ only through the key.
  TDCP_blowfish Cipher;
  Cipher.InitStr(Text);
  Bytes Out(8);
  Cipher.EncryptECB("norvane!", Out.data());
  return Out;
}

TEST(BlowfishTest, InitStrKeysWithTheSha1DigestOfEveryByte) {
  // The digest of the empty message, 160 bits of key, derived vector.
  const Bytes EmptyDigest = FromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // One is keyed with the digest itself, the other with the text; comparing vectors, P and the
  // boxes shows that both took the same path, more closely than one enciphered block could.
  TBlowfishProbe ByDigest, ByText;
  ByDigest.Init(EmptyDigest.data(), 160, nullptr);
  ByText.InitStr("");
  EXPECT_TRUE(ByText.IsInitialized);
  EXPECT_EQ(ByText.Start(), ByDigest.Start());
  EXPECT_EQ(ByText.Chain(), ByDigest.Chain());
  EXPECT_EQ(std::memcmp(ByText.PArray, ByDigest.PArray, sizeof ByText.PArray), 0);
  EXPECT_EQ(std::memcmp(ByText.SubstBoxes, ByDigest.SubstBoxes, sizeof ByText.SubstBoxes), 0);
  // The temporary hash has left its owner.
  EXPECT_EQ(ByText.ComponentCount(), 0);

  // The same text must give the same key in two separate objects.
  EXPECT_EQ(EncipherBlockUnderText("pass phrase"), EncipherBlockUnderText("pass phrase"));
  // The explicit length of 3 keeps the zero byte and what follows it. These two texts differ only
  // after that byte, so a digest that stopped there would make the blocks equal.
  EXPECT_NE(EncipherBlockUnderText(std::string("a\0b", 3)),
            EncipherBlockUnderText(std::string("a\0c", 3)));
  // Stopping at the zero byte would turn the first text into "a".
  EXPECT_NE(EncipherBlockUnderText(std::string("a\0b", 3)), EncipherBlockUnderText("a"));
}

}  // namespace
}  // namespace norvane
