/*
 * Turns a byte form into its printable line and back. On the way out, ArmorEncoder cuts the bytes
 * into groups of three, gathers their characters in FChars and passes them on in large pieces;
 * Finish must be the last call, since the destructor writes nothing. On the way in,
 * ParseArmorHeader finds the size and the start of the data, and DecodeArmor works from there into
 * a spool, checking the embedded header and the character count against that size.
 */
#include "io/armor.h"

#include <climits>
#include <cstring>
#include <vector>

#include "commands/exit_status.h"
#include "io/byte_form.h"
#include "io/input.h"
#include "io/output.h"
#include "norvane/frontend/pack.h"
#include "norvane/host/stream.h"
#include "platform/platform.h"
#include "terminal/progress.h"

namespace norvane::tool {
namespace {

constexpr char kPrefix[] = "EHeader:";
constexpr size_t kFlushAt = 64 * 1024;

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// The range holds 64 characters, so each carries 6 bits and four make up three bytes.
bool IsDataCharacter(char C) {
  return C >= ';' && C <= 'z';
}

// The three bytes of UnWriteThePack, caught in memory.
class TripleStream final : public TStream {
 public:
  uint8_t Bytes[3] = {0, 0, 0};
  int32_t Read(void*, int32_t) override { return 0; }
  // Bytes after the third are dropped, yet the full count is returned so that the writer sees no
  // failure.
  int32_t Write(const void* Buffer, int32_t Count) override {
    for (int32_t i = 0; i < Count && FAt < 3; ++i) {
      Bytes[FAt++] = static_cast<const uint8_t*>(Buffer)[i];
    }
    return Count;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin) override {
    FAt = static_cast<size_t>(Offset);
    return Offset;
  }
  void SetSize(int64_t) override {}
  int64_t Size() override { return 3; }
  // Needed before each group: without it FAt stays at 3 and the next group's bytes would be
  // dropped.
  void Rewind() { FAt = 0; }

 private:
  size_t FAt = 0;
};

[[noreturn]] void Corrupt(const Input& In, const std::string& Why) {
  Fail(ExitStatus::BadInput,
       platform::QuoteName(In.Name()) + ": corrupt printable line (" + Why + ")");
}

}  // namespace

ArmorEncoder::ArmorEncoder(Output& Out, int64_t ByteFormSize) : FOut(Out) {
  FChars.reserve(kFlushAt + 8);
  // The header waits in FChars and goes out with the first flush, or in Finish for a short line.
  FChars = "EHeader: 0,1,1," + std::to_string(ByteFormSize) + ".";
}

ArmorEncoder::~ArmorEncoder() = default;

void ArmorEncoder::Group(const uint8_t* Three) {
  WriteThePack(FChars, RPackE{Three[0], Three[1], Three[2]});
  if (FChars.size() >= kFlushAt) {
    FOut.Write(FChars.data(), FChars.size());
    FChars.clear();
  }
}

void ArmorEncoder::Write(const uint8_t* Data, size_t Count) {
  // Completes a group left over from the last call. With 2 bytes held and 4 arriving, the first
  // one fills the group and the other three go straight through the loop below, leaving none held.
  while (Count > 0 && FHeldCount > 0) {
    FHeld[FHeldCount++] = *Data++;
    --Count;
    if (FHeldCount == 3) {
      Group(FHeld);
      FHeldCount = 0;
    }
  }
  // Here either Count is 0 or nothing is held, so whole groups can be taken from the caller's
  // memory without changing the order. At most two bytes remain to be held.
  for (; Count >= 3; Data += 3, Count -= 3) Group(Data);
  while (Count-- > 0) FHeld[FHeldCount++] = *Data++;
}

void ArmorEncoder::Finish() {
  if (FHeldCount > 0) {
    while (FHeldCount < 3) FHeld[FHeldCount++] = 0;
    // The fill bytes need no mark of their own, because the size in the header tells the decoder
    // where the byte form ends.
    Group(FHeld);
    FHeldCount = 0;
  }
  FChars += '\n';
  FOut.Write(FChars.data(), FChars.size());
  FChars.clear();
}

bool LooksLikeArmor(const std::string& Start) {
  size_t i = 0;
  while (i < Start.size() && IsBlank(Start[i])) ++i;
  // For "EHea" only four characters are compared and the answer is true, though ParseArmorHeader,
  // which wants all eight, returns nothing for it. Blanks alone give n = 0 and false.
  size_t n = std::min(Start.size() - i, sizeof kPrefix - 1);
  // A start cut short by the end of the input may still be a (truncated) header.
  return n > 0 && Start.compare(i, n, kPrefix, n) == 0;
}

// Problem is set only on failure, so it must be empty on entry for the caller to tell a good
// header from a malformed one. "EHeader: 0,1,1,28." gives ByteFormSize 28 and DataStart 18.
std::optional<ArmorHeader> ParseArmorHeader(const std::string& Start, std::string& Problem) {
  size_t i = 0;
  while (i < Start.size() && IsBlank(Start[i])) ++i;
  if (Start.compare(i, sizeof kPrefix - 1, kPrefix) != 0) return std::nullopt;
  i += sizeof kPrefix - 1;
  // Exactly what encrypt writes: one blank, four signed 32-bit numbers between commas, ".".
  // The last is the byte form's size.
  ArmorHeader header;
  if (i >= Start.size() || Start[i] != ' ') {
    Problem = "its header is not 'EHeader: ' and four numbers";
    return header;
  }
  ++i;
  int64_t value = 0;
  // The first three numbers are checked for form and range and then dropped; value leaves the loop
  // holding the fourth.
  for (int field = 0; field < 4; ++field) {
    bool negative = i < Start.size() && Start[i] == '-';
    if (i < Start.size() && (Start[i] == '-' || Start[i] == '+')) ++i;
    size_t digits = 0;
    value = 0;
    // Stopping at 11 digits keeps value far from overflowing 64 bits. A twelfth digit is then
    // found where the separator should be, and the header is refused.
    while (i < Start.size() && Start[i] >= '0' && Start[i] <= '9' && digits < 11) {
      value = value * 10 + (Start[i] - '0');
      ++i;
      ++digits;
    }
    if (negative) value = -value;
    const char end = field < 3 ? ',' : '.';
    if (digits == 0 || i >= Start.size() || Start[i] != end || value > INT32_MAX ||
        value < INT32_MIN) {
      Problem = "its header is not 'EHeader: ' and four numbers";
      return header;
    }
    ++i;
  }
  header.ByteFormSize = value;
  header.DataStart = static_cast<int64_t>(i);
  // A byte form is never shorter than its own 12-byte header.
  if (header.ByteFormSize < kHeaderSize) Problem = "its size field";
  return header;
}

std::unique_ptr<Input> DecodeArmor(Input& In, const ArmorHeader& Header, const std::string& Folder,
                                   Progress& Shown) {
  const int64_t size = Header.ByteFormSize;
  // Rounds up to whole groups: 28 bytes need 10 groups, thus 40 characters, which decode to 30
  // bytes of which the last two are fill.
  const int64_t needed = (size + 2) / 3 * 4;
  SpoolWriter spool(Folder, In.Name());
  std::vector<char> chunk(256 * 1024);
  std::vector<uint8_t> bytes;
  bytes.reserve(chunk.size());
  TripleStream triple;
  uint8_t digits[4];
  // Lives outside the chunk loop, as a group may begin in one chunk and end in the next.
  int held = 0;
  int64_t characters = 0, written = 0;
  bool headerChecked = false;
  uint8_t first[kHeaderSize];
  for (int64_t at = Header.DataStart; at < In.Size();) {
    size_t count = static_cast<size_t>(std::min<int64_t>(chunk.size(), In.Size() - at));
    In.ReadAt(at, chunk.data(), count);
    at += static_cast<int64_t>(count);
    bytes.clear();
    for (size_t k = 0; k < count; ++k) {
      if (!IsDataCharacter(chunk[k])) continue;
      ++characters;
      digits[held++] = static_cast<uint8_t>(chunk[k] - PackFirstChar);
      if (held < 4) continue;
      held = 0;
      // Surplus characters are still counted, for the message at the end, but no longer decoded.
      if (characters > needed) continue;
      triple.Rewind();
      UnWriteThePack(triple, RPackS{digits[0], digits[1], digits[2], digits[3]});
      for (uint8_t b : triple.Bytes) {
        if (written < size) {
          if (written < kHeaderSize) first[written] = b;
          bytes.push_back(b);
          ++written;
        }
      }
      // Tested once, as soon as 12 bytes are decoded, so that a bad header is refused without
      // reading the rest of a long line.
      if (!headerChecked && written >= kHeaderSize) {
        headerChecked = true;
        ByteFormHeader h = LoadHeader(first);
        std::string why = HeaderProblem(h);
        if (!why.empty()) Corrupt(In, why);
        // The length and mode inside the byte form must lead to the same size as the line's header
        // gives.
        if (ByteFormSize(h.Length, h.Mode) != size) Corrupt(In, "its size field");
      }
    }
    spool.Write(bytes.data(), bytes.size());
    Shown.Update(at);
  }
  // Also catches an unfinished last group, since needed is a multiple of 4.
  if (characters != needed) {
    Fail(ExitStatus::BadInput,
         platform::QuoteName(In.Name()) + (characters < needed ? ": truncated" : ": corrupt") +
             " printable line (" + std::to_string(characters) +
             " data characters where the header needs " + std::to_string(needed) + ")");
  }
  return spool.Finish();
}

}  // namespace norvane::tool
