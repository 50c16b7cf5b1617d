// TLineReader: the printable line read piece by piece, its header text parsed and its data
// decoded group by group into the byte form reader (form_codec.h).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_codec_state.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/form_header.h"
#include "norvane/frontend/pack_digits.h"

namespace norvane {

namespace {

using detail::IsLineBlank;
using detail::IsLineData;

// TLineReader::TState::Mark once the input's first bytes are known to be a byte order mark or not.
constexpr uint8_t kMarkPast = 0xFF;

uint8_t Digit(char C) {
  return static_cast<uint8_t>(static_cast<uint8_t>(C) - PackFirstChar);
}

}  // namespace

struct NORVANE_CODEC_STATE TLineReader::TState {
  explicit TState(const std::string& Key);

  size_t Update(const char* In, size_t Count, void* Out);
  void SetTail(const char* Tail, size_t Count);
  void Finish();

  void HeaderText();
  void UseTail();
  size_t Flush(uint8_t* Out);

  TByteFormReader::TState Form;  // the byte form that the line carries
  char Header[64] = {};          // the header text as read, up to its "."
  char TailKept[TailCharacters] = {};
  size_t TailCount = 0;
  size_t HeaderLength = 0;
  uint64_t SizeField = 0;        // the size field
  uint64_t Needed = 0;           // data characters that the size field needs
  uint64_t Characters = 0;       // data characters read
  uint64_t BytesOut = 0;         // byte form bytes passed on
  uint8_t Batch[3 * 1024] = {};  // byte form bytes not yet passed on
  size_t BatchCount = 0;
  uint8_t Digits[4] = {};
  size_t DigitCount = 0;
  uint8_t Mark = 0;         // bytes of a leading byte order mark read (kMarkPast after it)
  bool Started = false;     // a character other than a blank came
  bool HeaderDone = false;  // the header text is complete
  bool Finished = false;
};

TLineReader::TState::TState(const std::string& Key) : Form(Key) {
  Form.InLine = true;
}

void TLineReader::TState::HeaderText() {
  // Header holds the text up to and with the ".".
  SizeField = detail::LineHeaderSize(Header, HeaderLength);
  Needed = (SizeField + 2) / 3 * 4;
  HeaderDone = true;
  UseTail();
}

void TLineReader::TState::SetTail(const char* Tail, size_t Count) {
  TailCount = 0;
  // The last TailCharacters data characters, in order.
  size_t i = Count;
  while (i > 0 && TailCount < TailCharacters) {
    if (IsLineData(Tail[--i])) ++TailCount;
  }
  size_t Kept = 0;
  for (; i < Count; ++i) {
    if (IsLineData(Tail[i])) TailKept[Kept++] = Tail[i];
  }
  if (HeaderDone) UseTail();
}

void TLineReader::TState::UseTail() {
  if (TailCount < TailCharacters) return;
  // The last 4 groups hold the byte form's bytes from 3 * (Groups - 4) on; the IV is its
  // last 8 bytes.
  const uint64_t Groups = (SizeField + 2) / 3;
  uint8_t Bytes[12];
  for (size_t g = 0; g < 4; ++g) {
    const char* p = TailKept + 4 * g;
    detail::UnpackBytes(RPackS{Digit(p[0]), Digit(p[1]), Digit(p[2]), Digit(p[3])}, Bytes + 3 * g);
  }
  const uint64_t At = SizeField - FormIvSize - 3 * (Groups - 4);
  Form.SetTail(Bytes + At, FormIvSize);
}

size_t TLineReader::TState::Flush(uint8_t* Out) {
  const size_t n = BatchCount;
  BatchCount = 0;
  return Form.Update(Batch, n, Out);
}

size_t TLineReader::TState::Update(const char* In, size_t Count, void* Out) {
  if (Finished) detail::RaiseSequence("the line reader has finished");
  auto* O = static_cast<uint8_t*>(Out);
  size_t Written = 0;
  for (size_t k = 0; k < Count; ++k) {
    const char c = In[k];
    if (!HeaderDone) {
      if (Mark != kMarkPast) {
        using detail::ByteOrderMark;
        if (c == ByteOrderMark[Mark]) {
          if (++Mark == detail::ByteOrderMarkSize) Mark = kMarkPast;
          continue;
        }
        if (Mark > 0) detail::RaiseLineHeader();  // a part of a mark, then something else
        Mark = kMarkPast;
      }
      if (!Started && IsLineBlank(c)) continue;
      Started = true;
      if (HeaderLength == sizeof Header) detail::RaiseLineHeader();
      Header[HeaderLength++] = c;
      if (c == '.') HeaderText();
      continue;
    }
    if (!IsLineData(c)) continue;
    if (++Characters > Needed) continue;  // counted for the check at the end
    Digits[DigitCount++] = Digit(c);
    if (DigitCount < 4) continue;
    DigitCount = 0;
    uint8_t Three[3];
    detail::UnpackBytes(RPackS{Digits[0], Digits[1], Digits[2], Digits[3]}, Three);
    for (uint8_t b : Three) {
      if (BytesOut < SizeField) {
        Batch[BatchCount++] = b;
        ++BytesOut;
      }
    }
    // The byte form's header alone first: its size is checked against the size field before
    // any data is deciphered.
    if (BytesOut == FormHeaderSize && BatchCount > 0) {
      Written += Flush(O + Written);
      if (Form.Size != SizeField) detail::RaiseLineSize();
    }
    if (BatchCount + 3 > sizeof Batch) Written += Flush(O + Written);
  }
  Written += Flush(O + Written);
  return Written;
}

void TLineReader::TState::Finish() {
  if (Finished) detail::RaiseSequence("the line reader has finished");
  Finished = true;
  // Blanks only, or nothing: the empty line of the empty text.
  if (!Started) return;
  if (!HeaderDone) detail::RaiseLineHeader();
  if (Characters != Needed) detail::RaiseCount(Characters, Needed);
  Form.Finish();
}

TLineReader::TLineReader(const std::string& Key) : FState(std::make_unique<TState>(Key)) {}

TLineReader::~TLineReader() = default;

size_t TLineReader::Update(const char* In, size_t Count, void* Out) {
  return FState->Update(In, Count, Out);
}

bool TLineReader::HeaderRead() const {
  return FState->Form.HeaderRead;
}

TCipherMode TLineReader::Mode() const {
  return FState->Form.Mode;
}

int64_t TLineReader::TextLength() const {
  return FState->Form.Length;
}

bool TLineReader::NeedsIv() const {
  return FState->Form.NeedsIv();
}

bool TLineReader::FillChecksKey() const {
  return FState->Form.FillChecksKey();
}

void TLineReader::SetTail(const char* Tail, size_t Count) {
  FState->SetTail(Tail, Count);
}

void TLineReader::SetInitVect(const uint8_t Iv[FormIvSize]) {
  FState->Form.SetInitVect(Iv);
}

void TLineReader::Finish() {
  FState->Finish();
}

}  // namespace norvane
