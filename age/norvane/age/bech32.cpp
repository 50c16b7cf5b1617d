// Bech32 decoding: the BCH checksum over the expanded human-readable part and the data, and
// the regrouping of 5-bit groups into bytes.
#include "bech32.h"

namespace norvane::age {
namespace {

// Decoding is one pass with the checks in a fixed order. Bech32Decode checks characters and case,
// splits the text at its separator, then feeds PolyMod the prefix and every data group while
// packing the groups before the checksum into bytes. ParseRecipient turns away secret keys and SSH
// keys by their prefix first, then decodes and accepts only the prefix "age" with a 32-byte
// payload. Out and Key are written only after their checks have passed, so a failure leaves them
// as they were.
constexpr std::string_view kAlphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr size_t kChecksumGroups = 6;

// Shifts one 5-bit group into a 30-bit remainder; each of the five bits pushed out at the top
// folds in its own generator. From 1, the value 3 gives (1 << 5) ^ 3 = 35.
uint32_t PolyMod(uint32_t Checksum, uint8_t Value) {
  constexpr uint32_t kGenerator[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  uint32_t top = Checksum >> 25;
  Checksum = ((Checksum & 0x1ffffff) << 5) ^ Value;
  for (int i = 0; i < 5; ++i) {
    if ((top >> i) & 1) Checksum ^= kGenerator[i];
  }
  return Checksum;
}

char Lower(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

}  // namespace

const char* Bech32Decode(std::string_view Text, TBech32& Out) {
  bool lower = false, upper = false;
  for (char c : Text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 33 || u > 126) return "a character that Bech32 does not use";
    lower |= c >= 'a' && c <= 'z';
    upper |= c >= 'A' && c <= 'Z';
  }
  if (lower && upper) return "mixed upper and lower case";
  // The last '1' counts: the prefix may contain one, the data alphabet does not.
  size_t separator = Text.rfind('1');
  if (separator == std::string_view::npos) return "no separator '1'";
  if (separator == 0) return "an empty human-readable part";
  if (Text.size() - separator - 1 < kChecksumGroups) return "too short for its checksum";

  std::string hrp;
  for (char c : Text.substr(0, separator)) hrp.push_back(Lower(c));
  uint32_t checksum = 1;
  for (char c : hrp) checksum = PolyMod(checksum, static_cast<uint8_t>(c) >> 5);
  // This zero group keeps the prefix's high bits apart from its low bits.
  checksum = PolyMod(checksum, 0);
  for (char c : hrp) checksum = PolyMod(checksum, static_cast<uint8_t>(c) & 31);

  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int count = 0;
  const size_t groups = Text.size() - separator - 1;
  for (size_t i = 0; i < groups; ++i) {
    size_t value = kAlphabet.find(Lower(Text[separator + 1 + i]));
    if (value == std::string_view::npos) return "a character outside the Bech32 alphabet";
    checksum = PolyMod(checksum, static_cast<uint8_t>(value));
    // Checksum groups go through PolyMod but must not become data. The length check above keeps
    // this subtraction from wrapping.
    if (i >= groups - kChecksumGroups) continue;
    bits = (bits << 5) | static_cast<uint32_t>(value);
    count += 5;
    if (count >= 8) {
      count -= 8;
      // Two groups make 10 bits: the upper 8 become a byte and 2 stay for the next.
      data.push_back(static_cast<uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  if (checksum != 1) return "the checksum does not match (a character is wrong or missing)";
  // A 32-byte key takes 52 groups, 260 bits, so 4 zero bits are left over.
  if (count > 4 || bits != 0) return "its groups do not make whole bytes";
  Out.Hrp = std::move(hrp);
  Out.Data = std::move(data);
  return nullptr;
}

const char* ParseRecipient(std::string_view Text, TX25519Key& Key) {
  constexpr std::string_view kSecretPrefix = "age-secret-key-";
  if (Text.size() >= kSecretPrefix.size()) {
    bool secret = true;
    for (size_t i = 0; i < kSecretPrefix.size(); ++i) secret &= Lower(Text[i]) == kSecretPrefix[i];
    if (secret) {
      return "this is an age identity (a secret key), not a recipient: give the recipient that "
             "'age-keygen -y' prints for it";
    }
  }
  if (Text.substr(0, 4) == "ssh-") {
    return "an SSH key: only X25519 recipients (age1..., from age-keygen) are supported";
  }
  TBech32 decoded;
  if (const char* reason = Bech32Decode(Text, decoded)) return reason;
  if (decoded.Hrp != "age")
    return "not an X25519 recipient (age1 and Bech32 data; plugin and post-quantum "
           "recipients are not supported)";
  if (decoded.Data.size() != Key.size()) return "its key is not 32 bytes long";
  for (size_t i = 0; i < Key.size(); ++i) Key[i] = decoded.Data[i];
  return nullptr;
}

}  // namespace norvane::age
