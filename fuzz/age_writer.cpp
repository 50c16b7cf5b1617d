// The age writer's framing and its reading of recipients, on any input (a recipient-length
// byte and a recipient text; a flags byte: bit 0 the armor, bits 1 to 7 how many times the
// text is repeated, so that texts cross the 64 KiB chunks; a piece-size byte; then the text).
// A recipient text is accepted by the writer exactly when the check accepts it. The output
// for a text handed in pieces of any size is an age file of exactly the size its framing
// gives: the header ("age-encryption.org/v1", one X25519 stanza, "--- " and a 43-character
// MAC), the 16-byte nonce, and each 64 KiB chunk with its 16-byte tag (one empty chunk for an
// empty text); with the armor, that file in base64 lines of 64 characters between age's
// BEGIN and END lines. The writer's count of plain text is the text's length.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "norvane/age/norvane_age.h"

namespace {

// A recipient that age-keygen made for these runs; nothing is ever deciphered with it.
constexpr char kRecipient[] = "age1t4pslpshm2jynfmmgtwf3j6jjylza8pny5qnd0hex93rl527na8qcjzdem";
constexpr char kIntro[] = "age-encryption.org/v1\n-> X25519 ";
constexpr char kBegin[] = "-----BEGIN AGE ENCRYPTED FILE-----\n";
constexpr char kEnd[] = "-----END AGE ENCRYPTED FILE-----\n";

int Collect(void* Context, const uint8_t* Data, size_t Len) {
  static_cast<std::string*>(Context)->append(reinterpret_cast<const char*>(Data), Len);
  return 0;
}

// The binary file inside the armor; false when the armor is not age's.
bool Unarmor(const std::string& Armored, std::string& Binary) {
  const size_t BeginSize = sizeof kBegin - 1, EndSize = sizeof kEnd - 1;
  if (Armored.size() < BeginSize + EndSize || Armored.compare(0, BeginSize, kBegin) != 0 ||
      Armored.compare(Armored.size() - EndSize, EndSize, kEnd) != 0) {
    return false;
  }
  static const std::string Alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t Bits = 0;
  int Held = 0;
  size_t LineLength = 0;
  bool ShortLineSeen = false;
  for (size_t i = BeginSize; i < Armored.size() - EndSize; ++i) {
    const char c = Armored[i];
    if (c == '\n') {
      if (ShortLineSeen || LineLength == 0 || LineLength > 64) return false;
      ShortLineSeen = LineLength < 64;
      LineLength = 0;
      continue;
    }
    ++LineLength;
    if (c == '=') continue;
    const size_t v = Alphabet.find(c);
    if (v == std::string::npos) return false;
    Bits = (Bits << 6) | static_cast<uint32_t>(v);
    Held += 6;
    if (Held >= 8) {
      Held -= 8;
      Binary += static_cast<char>((Bits >> Held) & 0xff);
    }
  }
  return LineLength == 0;
}

// The size of the payload that the framing gives for Plain bytes of text.
uint64_t PayloadSize(uint64_t Plain) {
  const uint64_t Chunks = Plain == 0 ? 1 : (Plain + NV_AGE_CHUNK_SIZE - 1) / NV_AGE_CHUNK_SIZE;
  return 16 + Plain + Chunks * NV_AGE_TAG_SIZE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  norvane::fuzz::TAllocationCap Cap;
  norvane::fuzz::TInput In(Data, Size);
  const std::string Recipient = In.ShortText(100);
  const uint8_t Flags = In.Byte();
  const bool Armor = (Flags & 1) != 0;
  const int Repeats = (Flags >> 1) % 24;
  const size_t Piece = 1 + In.Byte() * 397u;
  const std::string Unit = In.Rest();

  nv_age_writer* Probe = nullptr;
  FUZZ_CHECK(nv_age_writer_create(&Probe) == NV_AGE_OK);
  const int Checked = nv_age_recipient_check(Recipient.data(), Recipient.size());
  FUZZ_CHECK(nv_age_writer_add_recipient(Probe, Recipient.data(), Recipient.size()) == Checked);
  nv_age_writer_destroy(Probe);

  std::string Text;
  for (int i = 0; i <= Repeats; ++i) Text += Unit;
  nv_age_writer* Writer = nullptr;
  FUZZ_CHECK(nv_age_writer_create(&Writer) == NV_AGE_OK);
  FUZZ_CHECK(nv_age_writer_add_recipient(Writer, kRecipient, sizeof kRecipient - 1) == NV_AGE_OK);
  FUZZ_CHECK(nv_age_writer_set_armor(Writer, Armor ? 1 : 0) == NV_AGE_OK);
  std::string Out;
  FUZZ_CHECK(nv_age_writer_start(Writer, Collect, &Out) == NV_AGE_OK);
  for (size_t At = 0; At < Text.size(); At += Piece) {
    const size_t n = Text.size() - At < Piece ? Text.size() - At : Piece;
    FUZZ_CHECK(nv_age_writer_write(Writer, reinterpret_cast<const uint8_t*>(Text.data()) + At, n) ==
               NV_AGE_OK);
  }
  FUZZ_CHECK(nv_age_writer_finish(Writer) == NV_AGE_OK);
  uint64_t Taken = 0;
  FUZZ_CHECK(nv_age_writer_plain_size(Writer, &Taken) == NV_AGE_OK && Taken == Text.size());
  FUZZ_CHECK(nv_age_writer_write(Writer, nullptr, 0) == NV_AGE_E_STATE);
  nv_age_writer_destroy(Writer);

  std::string File;
  if (Armor) {
    FUZZ_CHECK(Unarmor(Out, File));
  } else {
    File = Out;
  }
  FUZZ_CHECK(File.compare(0, sizeof kIntro - 1, kIntro) == 0);
  const size_t Mac = File.find("\n--- ");
  FUZZ_CHECK(Mac != std::string::npos);
  const size_t HeaderEnd = Mac + 5 + 43;
  FUZZ_CHECK(HeaderEnd < File.size() && File[HeaderEnd] == '\n');
  FUZZ_CHECK(File.size() - (HeaderEnd + 1) == PayloadSize(Text.size()));
  return 0;
}
