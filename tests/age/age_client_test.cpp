// Files of the writer checked by the real age client: round trips at the chunk boundaries
// with one and three recipients, binary and armored, the passphrase type through a
// terminal, and damaged files that age must refuse. Bech32 is checked against age-keygen's
// keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "age_test_support.h"
#include "norvane/age/age_crypto.h"
#include "norvane/age/bech32.h"
#include "norvane/age/norvane_age.h"

namespace norvane::age::test {
namespace {

const std::string kAge = NORVANE_AGE_PROGRAM;
const std::string kAgeKeygen = NORVANE_AGE_KEYGEN_PROGRAM;
constexpr size_t kChunk = NV_AGE_CHUNK_SIZE;

struct TIdentity {
  std::string Path;       // the identity file of age-keygen
  std::string Secret;     // AGE-SECRET-KEY-1...
  std::string Recipient;  // age1...
};

class AgeClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Folder = new TTempFolder;
    for (int i = 0; i < 3; ++i) {
      TIdentity id;
      id.Path = Folder->File("identity" + std::to_string(i));
      ASSERT_EQ(RunProgram({kAgeKeygen, "-o", id.Path}, "", Folder->File("keygen.out")), 0);
      for (size_t at = 0, end; (end = ReadFile(id.Path).find('\n', at)) != std::string::npos;
           at = end + 1) {
        std::string line = ReadFile(id.Path).substr(at, end - at);
        if (line.rfind("AGE-SECRET-KEY-1", 0) == 0) id.Secret = line;
      }
      std::string out = Folder->File("recipient");
      ASSERT_EQ(RunProgram({kAgeKeygen, "-y", id.Path}, "", out), 0);
      id.Recipient = ReadFile(out);
      while (!id.Recipient.empty() && id.Recipient.back() == '\n') id.Recipient.pop_back();
      Identities.push_back(id);
    }
  }
  static void TearDownTestSuite() {
    delete Folder;
    Folder = nullptr;
    Identities.clear();
  }

  // age -d with the identity file; the plain text, or the status when it failed.
  static int Decrypt(const std::string& File, const std::string& Identity, std::string& Text,
                     std::string* Errors = nullptr) {
    std::string in = Folder->File("in.age"), out = Folder->File("out");
    WriteFile(in, File);
    int status = RunProgram({kAge, "-d", "-i", Identity, in}, "", out, Errors);
    Text = ReadFile(out);
    return status;
  }

  static TTempFolder* Folder;
  static std::vector<TIdentity> Identities;
};

TTempFolder* AgeClient::Folder = nullptr;
std::vector<TIdentity> AgeClient::Identities;

// age-keygen's secret key (upper-case Bech32) gives, through X25519, the key that its
// recipient (lower case) decodes to; and age itself refuses what the decoder refuses.
TEST_F(AgeClient, Bech32AgainstAgeKeygen) {
  for (const TIdentity& id : Identities) {
    TBech32 secret;
    ASSERT_EQ(Bech32Decode(id.Secret, secret), nullptr);
    EXPECT_EQ(secret.Hrp, "age-secret-key-");
    ASSERT_EQ(secret.Data.size(), kKeySize);
    uint8_t share[kKeySize];
    X25519Share(secret.Data.data(), share);
    TX25519Key key;
    ASSERT_EQ(ParseRecipient(id.Recipient, key), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(share, share + kKeySize),
              std::vector<uint8_t>(key.begin(), key.end()));
    Wipe(secret.Data.data(), secret.Data.size());
  }
  std::string damaged = Identities[0].Recipient;
  damaged[20] = damaged[20] == 'q' ? 'p' : 'q';
  TX25519Key key;
  EXPECT_NE(ParseRecipient(damaged, key), nullptr);
  std::string errors;
  EXPECT_NE(RunProgram({kAge, "-r", damaged}, "", Folder->File("refused"), &errors), 0);
}

TEST_F(AgeClient, RoundTrips) {
  const size_t sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 1048579};
  for (size_t size : sizes) {
    const std::string text = Pattern(size, static_cast<uint32_t>(size));
    for (int recipients : {1, 3}) {
      for (bool armor : {false, true}) {
        TWriteOptions options;
        for (int i = 0; i < recipients; ++i) options.Recipients.push_back(Identities[i].Recipient);
        options.Armor = armor;
        options.Piece = size % 2 == 0 ? 0 : 777;  // whole, or in odd pieces
        const std::string file = Encrypt(text, options);
        // Each recipient of the file can read it.
        for (int i = 0; i < recipients; ++i) {
          std::string back, errors;
          ASSERT_EQ(Decrypt(file, Identities[i].Path, back, &errors), 0)
              << size << " bytes, " << recipients << " recipients, armor " << armor << ": "
              << errors;
          EXPECT_TRUE(back == text) << size << " bytes";
        }
      }
    }
    // Not one that was left out.
    TWriteOptions options;
    options.Recipients = {Identities[0].Recipient};
    std::string back;
    EXPECT_NE(Decrypt(Encrypt(text, options), Identities[1].Path, back), 0);
  }
}

// Damage anywhere is refused: in the header (a stanza, the MAC), in the first chunk, in the
// last; a file cut short, and one cut at a chunk boundary (its last chunk is not flagged as
// the last). The same file undamaged decrypts.
TEST_F(AgeClient, DamagedFilesAreRefused) {
  const std::string text = Pattern(3 * kChunk + 100, 7);
  TWriteOptions options;
  options.Recipients = {Identities[0].Recipient};
  const std::string file = Encrypt(text, options);
  std::string back;
  ASSERT_EQ(Decrypt(file, Identities[0].Path, back), 0);
  ASSERT_TRUE(back == text);

  const size_t payload = file.find("\n--- ");
  const size_t macEnd = file.find('\n', payload + 1) + 1;
  const size_t firstChunk = macEnd + 16;
  const size_t lastChunk = firstChunk + 3 * (kChunk + NV_AGE_TAG_SIZE);
  ASSERT_EQ(file.size(), lastChunk + 100 + NV_AGE_TAG_SIZE);
  struct Case {
    const char* What;
    std::string Damaged;
  };
  auto flip = [&file](size_t At) {
    std::string out = file;
    out[At] = static_cast<char>(out[At] ^ 0x01);
    return out;
  };
  const Case cases[] = {
      {"a stanza's body", flip(file.find('\n', file.find("-> X25519")) + 5)},
      {"the header MAC", flip(payload + 10)},
      {"the nonce", flip(macEnd + 3)},
      {"the first chunk", flip(firstChunk + 1000)},
      {"the last chunk", flip(lastChunk + 50)},
      {"the last tag", flip(file.size() - 1)},
      {"a byte cut off", file.substr(0, file.size() - 1)},
      {"the last chunk cut off", file.substr(0, lastChunk)},
      {"the payload cut off", file.substr(0, macEnd)},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_NE(Decrypt(c.Damaged, Identities[0].Path, back, &errors), 0) << c.What;
    EXPECT_FALSE(errors.empty()) << c.What;
  }
}

// The passphrase type: age -d asks on its terminal; the right passphrase gives the text, a
// wrong one is refused.
TEST_F(AgeClient, PassphraseThroughATerminal) {
  const std::string text = Pattern(kChunk + 3, 11);
  for (bool armor : {false, true}) {
    TWriteOptions options;
    options.Passphrase = "correct horse battery staple";
    options.Log2WorkFactor = 12;
    options.Armor = armor;
    const std::string in = Folder->File("pass.age"), out = Folder->File("pass.out");
    WriteFile(in, Encrypt(text, options));
    std::string shown;
    EXPECT_EQ(RunWithTerminal({kAge, "-d", "-o", out, in}, options.Passphrase, 1, &shown), 0)
        << shown;
    EXPECT_TRUE(ReadFile(out) == text);
    std::remove(out.c_str());
    EXPECT_NE(RunWithTerminal({kAge, "-d", "-o", out, in}, "wrong horse", 1, &shown), 0);
  }
}

}  // namespace
}  // namespace norvane::age::test
