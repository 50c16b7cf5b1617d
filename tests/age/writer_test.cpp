// The writer through its C interface, without an age client: the order of calls, the
// refusals, the header's lines and the payload's size at the chunk boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "age_test_support.h"
#include "norvane/age/norvane_age.h"

namespace norvane::age::test {
namespace {

constexpr const char* kRecipient = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";
constexpr size_t kChunk = NV_AGE_CHUNK_SIZE;

// The two sinks stand for the two outcomes a writer can see: 0 accepts the bytes, anything else
// reports a failed write.
int Discard(void*, const uint8_t*, size_t) {
  return 0;
}
int Refuse(void*, const uint8_t*, size_t) {
  return 1;
}

// Text after the last newline is dropped: "a\nb\nc" gives "a" and "b". In a binary file the
// payload may hold newlines of its own, so only the indices of the header's lines are dependable
// there.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = Text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(Text.substr(at, end - at));
  }
  return lines;
}

// The header's text (up to and with the MAC line) and what follows.
void SplitHeader(const std::string& File, std::string& Header, std::string& Payload) {
  // The match starts at the newline before the MAC line, so the search for that line's end begins
  // one character later; otherwise it would find the same newline again.
  size_t mac = File.find("\n--- ");
  ASSERT_NE(mac, std::string::npos);
  size_t end = File.find('\n', mac + 1);
  Header = File.substr(0, end + 1);
  Payload = File.substr(end + 1);
}

// A call refused for its order does not spend the writer: after three refusals it still takes a
// recipient and starts. Starting freezes the settings, and finishing leaves only the size query
// and destroy.
TEST(AgeWriter, CallsOutOfOrder) {
  nv_age_writer* w = nullptr;
  ASSERT_EQ(nv_age_writer_create(&w), NV_AGE_OK);
  uint8_t byte = 0;
  EXPECT_EQ(nv_age_writer_write(w, &byte, 1), NV_AGE_E_STATE);
  EXPECT_EQ(nv_age_writer_finish(w), NV_AGE_E_STATE);
  EXPECT_EQ(nv_age_writer_start(w, Discard, nullptr), NV_AGE_E_STATE);
  EXPECT_STREQ(nv_age_last_error_message(), "start: no recipient and no passphrase");
  ASSERT_EQ(nv_age_writer_add_recipient(w, kRecipient, std::strlen(kRecipient)), NV_AGE_OK);
  ASSERT_EQ(nv_age_writer_start(w, Discard, nullptr), NV_AGE_OK);
  EXPECT_EQ(nv_age_writer_add_recipient(w, kRecipient, std::strlen(kRecipient)), NV_AGE_E_STATE);
  EXPECT_EQ(nv_age_writer_set_armor(w, 1), NV_AGE_E_STATE);
  EXPECT_EQ(nv_age_writer_start(w, Discard, nullptr), NV_AGE_E_STATE);
  EXPECT_EQ(nv_age_writer_write(w, &byte, 1), NV_AGE_OK);
  uint64_t size = 0;
  EXPECT_EQ(nv_age_writer_plain_size(w, &size), NV_AGE_OK);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(nv_age_writer_finish(w), NV_AGE_OK);
  EXPECT_EQ(nv_age_writer_write(w, &byte, 1), NV_AGE_E_STATE);
  EXPECT_EQ(nv_age_writer_finish(w), NV_AGE_E_STATE);
  EXPECT_STREQ(nv_age_last_error_message(), "finish: the writer has finished or failed");
  // The size stays readable after finish, and the refused write above has not been counted.
  EXPECT_EQ(nv_age_writer_plain_size(w, &size), NV_AGE_OK);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(nv_age_writer_destroy(w), NV_AGE_OK);
  EXPECT_EQ(nv_age_writer_destroy(nullptr), NV_AGE_OK);
}

TEST(AgeWriter, RefusedSettings) {
  nv_age_writer* w = nullptr;
  ASSERT_EQ(nv_age_writer_create(&w), NV_AGE_OK);
  const auto* pass = reinterpret_cast<const uint8_t*>("secret");
  // The length decides, not the pointer: a valid pointer with length 0 is an empty passphrase.
  EXPECT_EQ(nv_age_writer_set_passphrase(w, pass, 0, 0), NV_AGE_E_PASSPHRASE);
  EXPECT_EQ(nv_age_writer_set_passphrase(w, pass, 6, NV_AGE_SCRYPT_MAX_LOG2 + 1),
            NV_AGE_E_INVALID_ARGUMENT);
  EXPECT_EQ(nv_age_writer_set_passphrase(w, pass, 6, -1), NV_AGE_E_INVALID_ARGUMENT);
  EXPECT_EQ(nv_age_writer_add_recipient(w, "age1", 4), NV_AGE_E_RECIPIENT);
  // Succeeds only because the refused calls above stored nothing. From here on a second passphrase
  // and a recipient are both refused; the second writer below checks the same exclusion in the
  // other order.
  ASSERT_EQ(nv_age_writer_set_passphrase(w, pass, 6, 10), NV_AGE_OK);
  EXPECT_EQ(nv_age_writer_set_passphrase(w, pass, 6, 10), NV_AGE_E_PASSPHRASE);
  EXPECT_EQ(nv_age_writer_add_recipient(w, kRecipient, std::strlen(kRecipient)),
            NV_AGE_E_PASSPHRASE);
  nv_age_writer_destroy(w);

  ASSERT_EQ(nv_age_writer_create(&w), NV_AGE_OK);
  ASSERT_EQ(nv_age_writer_add_recipient(w, kRecipient, std::strlen(kRecipient)), NV_AGE_OK);
  EXPECT_EQ(nv_age_writer_set_passphrase(w, pass, 6, 10), NV_AGE_E_PASSPHRASE);
  EXPECT_EQ(nv_age_writer_start(w, nullptr, nullptr), NV_AGE_E_INVALID_ARGUMENT);
  EXPECT_EQ(nv_age_writer_add_recipient(nullptr, kRecipient, 1), NV_AGE_E_INVALID_ARGUMENT);
  // The writer has not started, yet the status names the argument and not the state: the null
  // pointer is checked first.
  EXPECT_EQ(nv_age_writer_write(w, nullptr, 1), NV_AGE_E_INVALID_ARGUMENT);
  EXPECT_EQ(nv_age_writer_create(nullptr), NV_AGE_E_INVALID_ARGUMENT);
  nv_age_writer_destroy(w);

  EXPECT_EQ(nv_age_recipient_check(kRecipient, std::strlen(kRecipient)), NV_AGE_OK);
  // The text is taken by its length, so leaving out the last character breaks the checksum
  // although the character is still in memory.
  EXPECT_EQ(nv_age_recipient_check(kRecipient, std::strlen(kRecipient) - 1), NV_AGE_E_RECIPIENT);
  EXPECT_EQ(nv_age_last_error_code(), NV_AGE_E_RECIPIENT);
  EXPECT_STREQ(nv_age_last_error_message(),
               "not an age recipient: the checksum does not match (a character is wrong or "
               "missing)");
}

TEST(AgeWriter, StatusNamesAndMessageCopy) {
  EXPECT_STREQ(nv_age_status_name(NV_AGE_OK), "NV_AGE_OK");
  EXPECT_STREQ(nv_age_status_name(NV_AGE_E_RECIPIENT), "NV_AGE_E_RECIPIENT");
  EXPECT_STREQ(nv_age_status_name(NV_AGE_E_CRYPTO), "NV_AGE_E_CRYPTO");
  EXPECT_STREQ(nv_age_status_name(12345), "NV_AGE_E_UNKNOWN");
  EXPECT_EQ(nv_age_api_version(), NV_AGE_API_VERSION);
  // Called only to leave an error message for the copies below.
  nv_age_recipient_check("x", 1);
  size_t needed = 0;
  // A null buffer of size 0 asks for the size, which includes the terminator. The buffers below
  // are then one byte too short and exactly long enough.
  EXPECT_EQ(nv_age_last_error_copy(nullptr, 0, &needed), NV_AGE_OK);
  EXPECT_EQ(needed, std::strlen(nv_age_last_error_message()) + 1);
  std::vector<char> small(needed - 1), enough(needed);
  EXPECT_EQ(nv_age_last_error_copy(small.data(), small.size(), &needed), NV_AGE_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(nv_age_last_error_copy(enough.data(), enough.size(), &needed), NV_AGE_OK);
  EXPECT_STREQ(enough.data(), nv_age_last_error_message());
}

// A failing sink fails the call with NV_AGE_E_WRITE and spends the writer.
TEST(AgeWriter, FailingOutput) {
  nv_age_writer* w = nullptr;
  ASSERT_EQ(nv_age_writer_create(&w), NV_AGE_OK);
  ASSERT_EQ(nv_age_writer_add_recipient(w, kRecipient, std::strlen(kRecipient)), NV_AGE_OK);
  // start already writes the header, so a refusing sink shows here and not at the first write.
  EXPECT_EQ(nv_age_writer_start(w, Refuse, nullptr), NV_AGE_E_WRITE);
  EXPECT_STREQ(nv_age_last_error_message(), "the output could not be written");
  uint8_t byte = 0;
  EXPECT_EQ(nv_age_writer_write(w, &byte, 1), NV_AGE_E_STATE);
  nv_age_writer_destroy(w);
}

// The header: the version line, one X25519 stanza per recipient with a share of its own, a
// body of 32 bytes (43 characters), the MAC line; then the 16-byte nonce and the chunks,
// each 16 bytes longer than its text, a whole number of chunks ending with a full one.
TEST(AgeWriter, HeaderAndChunkSizes) {
  // The same key three times: repeats are accepted, and stanzas that differ can then owe it only
  // to their own ephemeral shares.
  const std::vector<std::string> three(3, kRecipient);
  const size_t sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk, 1048579};
  for (size_t size : sizes) {
    TWriteOptions options;
    options.Recipients = three;
    // Pieces that do not line up with the 64 KiB chunks: 15 of them make 61485 bytes, and the
    // sixteenth crosses the first boundary.
    options.Piece = 4099;
    std::string file = Encrypt(Pattern(size, 1), options), header, payload;
    SplitHeader(file, header, payload);
    std::vector<std::string> lines = Lines(header);
    // One version line, three stanzas of two lines each and the MAC line.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "age-encryption.org/v1");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(lines[1 + 2 * i].substr(0, 10), "-> X25519 ");
      // 32 bytes are 256 bits, which take 43 base64 characters of 6 bits without padding.
      EXPECT_EQ(lines[1 + 2 * i].size(), 10u + 43u);
      EXPECT_EQ(lines[2 + 2 * i].size(), 43u);
    }
    EXPECT_NE(lines[1], lines[3]);
    EXPECT_NE(lines[3], lines[5]);
    EXPECT_EQ(lines[7].size(), 4u + 43u);
    // An empty text still has one chunk, and a full last chunk is not followed by an empty one:
    // kChunk bytes give 1, kChunk + 1 give 2, and 1048579 (16 * 65536 + 3) give 17.
    const size_t chunks = size == 0 ? 1 : (size + kChunk - 1) / kChunk;
    EXPECT_EQ(payload.size(), 16 + size + chunks * NV_AGE_TAG_SIZE) << size;
  }
}

// Two files of the same text differ everywhere after the version line: a new file key,
// ephemeral share, nonce.
TEST(AgeWriter, FreshKeysPerFile) {
  TWriteOptions options;
  options.Recipients = {kRecipient};
  std::string a = Encrypt("same text", options), b = Encrypt("same text", options);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(Lines(a)[1], Lines(b)[1]);
  // The 9 bytes of text and their 16-byte tag make 25, so the last 40 bytes cover the whole chunk
  // and 15 bytes of the nonce.
  EXPECT_NE(a.substr(a.size() - 40), b.substr(b.size() - 40));
}

// The passphrase's stanza alone, with the work factor given, or age's own by default.
TEST(AgeWriter, ScryptStanza) {
  TWriteOptions options;
  options.Passphrase = "correct horse";
  options.Log2WorkFactor = 12;
  std::vector<std::string> lines = Lines(Encrypt("x", options));
  EXPECT_EQ(lines[1].substr(0, 10), "-> scrypt ");
  EXPECT_EQ(lines[1].size(), 10u + 22u + 3u);  // the salt (16 bytes) and " 12"
  EXPECT_EQ(lines[1].substr(lines[1].size() - 3), " 12");
  // The MAC line at index 3, right after one stanza line and its body, shows that there is no
  // second stanza.
  EXPECT_EQ(lines[3].substr(0, 4), "--- ");
  // 0 selects the default, seen as 18 in the stanza. This file costs 64 times the scrypt work of
  // the one above (2^18 against 2^12).
  options.Log2WorkFactor = 0;
  lines = Lines(Encrypt("x", options));
  EXPECT_EQ(lines[1].substr(lines[1].size() - 3), " 18");
}

// The armor: the BEGIN line, lines of 64 characters but the last, the END line.
TEST(AgeWriter, ArmorLines) {
  // The empty text matters too: its armor still carries the header, the nonce and one tag.
  for (size_t size : {size_t{0}, size_t{5}, kChunk + 7}) {
    TWriteOptions options;
    options.Recipients = {kRecipient};
    options.Armor = true;
    options.Piece = 1000;
    std::vector<std::string> lines = Lines(Encrypt(Pattern(size, 2), options));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "-----BEGIN AGE ENCRYPTED FILE-----");
    EXPECT_EQ(lines.back(), "-----END AGE ENCRYPTED FILE-----");
    // The bound leaves out the last body line and the END line: of 5 lines, 1 and 2 are checked
    // here and 3 below.
    for (size_t i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 64u) << i;
    const std::string& last = lines[lines.size() - 2];
    EXPECT_GT(last.size(), 0u);
    EXPECT_LE(last.size(), 64u);
    // Unlike the header's base64, the armor's is padded, so even a short last line is made of
    // whole groups of four.
    EXPECT_EQ(last.size() % 4, 0u);
  }
}

}  // namespace
}  // namespace norvane::age::test
