// The formats' whole-input driver and the keyless header parse (form_decoder.h).
#include "norvane/frontend/form_decoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/form_header.h"
#include "norvane/frontend/pack_digits.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

// Deciphers a whole input of either form through a source that can be read at any offset. The
// first bytes choose between the byte form and the line; the driver then fetches the input's end,
// because the reader must hold the IV before the data arrives, and feeds everything from the start
// in 64 KiB pieces, passing each piece's text to the sink before reading the next. A second path
// needs no key: it parses a header from a prefix of the input and answers false until the prefix
// is long enough or the caller says that nothing follows.
TFormSource::~TFormSource() = default;
TFormTextSink::~TFormTextSink() = default;

namespace {

// How much of the input is read, and deciphered, at a time.
constexpr size_t kPiece = 64 * 1024;
// The bytes that decide the form (GuessForm).
constexpr size_t kGuessBytes = 64;

size_t ByteOrderMarkBefore(const uint8_t* First, size_t Count) {
  using detail::ByteOrderMarkSize;
  // The length test comes first, so that memcmp never reads past Count.
  if (Count < ByteOrderMarkSize || std::memcmp(First, detail::ByteOrderMark, ByteOrderMarkSize)) {
    return 0;
  }
  const size_t Rest = std::min(Count - ByteOrderMarkSize, kGuessBytes);
  // A mark counts only when a line follows it. GuessForm takes blanks or nothing as a line too, so
  // an input of the mark alone gives its full size here.
  return GuessForm(First + ByteOrderMarkSize, Rest) == fgLine ? ByteOrderMarkSize : 0;
}

bool ParseByteForm(const uint8_t* First, size_t Count, bool Last, TFormHeader& Header) {
  if (Count < FormHeaderSize) {
    if (Last) detail::RaiseSize(feTruncated, Count, FormHeaderSize);
    return false;
  }
  TFormatError Code = feVersion;
  std::string Problem;
  if (!detail::CheckByteFormHeader(First, Header.Mode, Header.TextLength, Code, Problem)) {
    detail::RaiseHeader(Code, Problem, false);
  }
  Header.Form = fkByteForm;
  Header.FormOffset = 0;
  // The size follows from mode and length: 10 bytes of text in CBC give 12 + 16 + 8 = 36. FormSize
  // fails only for an unknown mode or a length beyond a signed 32-bit field.
  FormSize(fkByteForm, Header.Mode, static_cast<uint64_t>(Header.TextLength), Header.ByteFormSize);
  Header.FillChecksKey = FillChecksKey(Header.TextLength);
  return true;
}

// Each exit that lacks characters returns false while more may come, and with Last either raises
// or, for blanks only, accepts the empty line.
bool ParseLine(const char* First, size_t Count, size_t Start, bool Last, TFormHeader& Header) {
  size_t i = Start;
  while (i < Count && detail::IsLineBlank(First[i])) ++i;
  if (i == Count) {
    if (!Last) return false;
    Header = TFormHeader{};  // nothing, or blanks only: the empty line of the empty text
    // No form begins here, so the offset is the input's end and ByteFormSize stays 0, unlike a
    // line that carries the 12-byte header of an empty text.
    Header.FormOffset = Count;
    return true;
  }
  // The header text, with its ".", is at most LineHeaderTextMax characters long.
  const size_t TextStart = i;
  while (i < Count && First[i] != '.' && i - TextStart < detail::LineHeaderTextMax) ++i;
  // Raised even when Last is false: without this cap, text that has no "." would ask for more
  // bytes endlessly.
  if (i - TextStart >= detail::LineHeaderTextMax) detail::RaiseLineHeader();
  if (i == Count) {
    if (Last) detail::RaiseLineHeader();
    return false;
  }
  const uint64_t FormSizeField = detail::LineHeaderSize(First + TextStart, i + 1 - TextStart);
  // The byte form's header: its first 16 data characters.
  char Digits[16];
  size_t Have = 0;
  for (++i; i < Count && Have < sizeof Digits; ++i) {
    if (detail::IsLineData(First[i])) Digits[Have++] = First[i];
  }
  if (Have < sizeof Digits) {
    // Characters come in whole groups, so the size is rounded up: 28 bytes need 10 groups, 40
    // characters.
    if (Last) detail::RaiseCount(Have, (FormSizeField + 2) / 3 * 4);
    return false;
  }
  uint8_t Bytes[FormHeaderSize];
  for (size_t g = 0; g < 4; ++g) {
    const char* p = Digits + 4 * g;
    // IsLineData let only ";" to "z" through, so the difference is 0 to 63.
    auto Digit = [](char C) {
      return static_cast<uint8_t>(static_cast<uint8_t>(C) - PackFirstChar);
    };
    detail::UnpackBytes(RPackS{Digit(p[0]), Digit(p[1]), Digit(p[2]), Digit(p[3])}, Bytes + 3 * g);
  }
  TFormatError Code = feVersion;
  std::string Problem;
  if (!detail::CheckByteFormHeader(Bytes, Header.Mode, Header.TextLength, Code, Problem)) {
    detail::RaiseHeader(Code, Problem, true);
  }
  uint64_t Announced = 0;
  FormSize(fkByteForm, Header.Mode, static_cast<uint64_t>(Header.TextLength), Announced);
  // The line states its size twice, in the size field and through the inner header, and both must
  // agree: 10 bytes of text in ECB need 12 + 16 = 28.
  if (Announced != FormSizeField) detail::RaiseLineSize();
  Header.Form = fkLine;
  Header.FormOffset = Start;
  Header.ByteFormSize = FormSizeField;
  Header.FillChecksKey = FillChecksKey(Header.TextLength);
  return true;
}

[[noreturn]] void RaiseTooMuchJunk() {
  throw EFormatError(feTrailing,
                     "corrupt printable line (more blanks and line breaks than it may hold)");
}

// The input's last TLineReader::TailCharacters data characters (fewer when it has fewer):
// read backwards piece by piece from the end to From, across no more than the most other
// characters that the biggest line may carry.
std::string LineTail(TFormSource& Source, uint64_t From, uint64_t Size, std::vector<char>& Piece) {
  uint64_t LongestLine = 0;
  // The header has not been read yet, so the limit is that of the longest line in a mode that
  // stores an IV; TJunkCount applies the line's own, tighter limit later.
  FormSize(fkLine, cmCBC, static_cast<uint64_t>(MaxLineText), LongestLine);
  const uint64_t Limit = LineJunkLimit(LongestLine);
  std::string Tail;  // in reverse order while it is collected
  uint64_t End = Size, Junk = 0;
  // A complete chained line with a text has at least 28 bytes, 40 data characters, so these 16
  // cannot reach back into its header text, whose letters also belong to the alphabet.
  while (End > From && Tail.size() < TLineReader::TailCharacters) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(End - From, Piece.size()));
    End -= n;
    Source.ReadAt(End, Piece.data(), n);
    for (size_t k = n; k > 0 && Tail.size() < TLineReader::TailCharacters; --k) {
      if (detail::IsLineData(Piece[k - 1])) {
        Tail += Piece[k - 1];
      } else if (++Junk > Limit) {
        RaiseTooMuchJunk();
      }
    }
  }
  std::reverse(Tail.begin(), Tail.end());
  return Tail;
}

// Counts a line's characters outside the data alphabet as they are fed, against the limit
// of the line's size once the header gives it.
class TJunkCount {
 public:
  void Add(const TLineReader& R, const char* In, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
      if (!detail::IsLineData(In[i])) ++FJunk;
    }
    // LineJunkLimit adds 64 MiB, so a real limit is never 0. A line of 58 characters gets 2 * 58 +
    // 67108864 = 67108980. What was counted before the header was complete is included.
    if (FLimit == 0 && R.HeaderRead()) {
      uint64_t LineSize = 0;
      FormSize(fkLine, R.Mode(), static_cast<uint64_t>(R.TextLength()), LineSize);
      FLimit = LineJunkLimit(LineSize);
    }
    if (FLimit != 0 && FJunk > FLimit) RaiseTooMuchJunk();
  }

 private:
  uint64_t FJunk = 0;
  uint64_t FLimit = 0;  // 0 until the header is read
};

// Feeds the input from From to its end through R, the text to Sink.
template <class TReader>
void Feed(TReader& R, TFormSource& Source, uint64_t From, uint64_t Size, TFormTextSink& Sink,
          std::vector<char>& Piece, std::vector<char>& Text) {
  TJunkCount Junk;
  for (uint64_t At = From; At < Size;) {
    // A piece never exceeds Piece.size(), for which Text was sized by the reader's UpdateBound;
    // enlarging one buffer means enlarging the other.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(Size - At, Piece.size()));
    Source.ReadAt(At, Piece.data(), n);
    At += n;
    const size_t Out = R.Update(Piece.data(), n, Text.data());
    // Counted after Update, so that HeaderRead already reflects this piece, and before the sink
    // receives its text.
    if constexpr (std::is_same_v<TReader, TLineReader>) Junk.Add(R, Piece.data(), n);
    if (Out > 0) Sink.Write(Text.data(), Out);
  }
  R.Finish();
}

// The plain text's buffer is wiped on every way out.
struct TWipedBuffer {
  // Sized once and not grown: a reallocation would leave an unwiped copy of the text behind.
  std::vector<char> Bytes;
  explicit TWipedBuffer(size_t Size) : Bytes(Size) {}
  ~TWipedBuffer() { detail::SecureWipe(Bytes.data(), Bytes.size(), 0); }
};

}  // namespace

TFormGuess GuessInputForm(const void* First, size_t Count, size_t& Start) {
  const auto* p = static_cast<const uint8_t*>(First);
  Start = ByteOrderMarkBefore(p, Count);
  return GuessForm(p + Start, std::min(Count - Start, kGuessBytes));
}

// Nothing is remembered between calls, so after false the caller passes a longer prefix from the
// input's beginning, not just the new bytes.
bool ParseFormHeader(const void* First, size_t Count, bool Last, TFormHeader& Header) {
  const auto* p = static_cast<const uint8_t*>(First);
  size_t Mark = 0;
  TFormHeader Parsed;
  bool Done = false;
  switch (GuessInputForm(First, Count, Mark)) {
    case fgByteForm:
      Done = ParseByteForm(p, Count, Last, Parsed);
      break;
    case fgLine:
      Done = ParseLine(static_cast<const char*>(First), Count, Mark, Last, Parsed);
      break;
    default:
      RaiseUnknownForm();
  }
  // The parsers fill in fields before their last check, so they work on a local copy; the caller's
  // Header changes only on success.
  if (Done) Header = Parsed;
  return Done;
}

void CheckFormSize(const TFormHeader& Header, uint64_t InputSize) {
  if (Header.Form == fkByteForm) {
    detail::CheckByteFormSize(InputSize, Header.TextLength, Header.ByteFormSize);
  }
}

void DecodeForm(const std::string& Key, TFormSource& Source, TFormTextSink& Sink,
                TFormHeader* Header) {
  const uint64_t Size = Source.Size();
  std::vector<char> Piece(kPiece);
  const size_t FirstCount = static_cast<size_t>(std::min<uint64_t>(Size, FormProbeSize));
  Source.ReadAt(0, Piece.data(), FirstCount);
  const auto* First = reinterpret_cast<const uint8_t*>(Piece.data());
  size_t Mark = 0;
  const TFormGuess Guess = GuessInputForm(First, FirstCount, Mark);
  if (Guess == fgNeither) RaiseUnknownForm();

  TFormHeader Found;
  if (Guess == fgByteForm) {
    TByteFormReader R(Key);
    TWipedBuffer Text(TByteFormReader::UpdateBound(kPiece));
    // Given before feeding, so a wrong size is reported before any text reaches the sink.
    R.SetInputSize(Size);
    const size_t TailCount = static_cast<size_t>(std::min<uint64_t>(Size, FormIvSize));
    uint8_t Tail[FormIvSize] = {};
    Source.ReadAt(Size - TailCount, Tail, TailCount);
    // Handed in for every mode, since the mode is known only once the header has been fed.
    R.SetTail(Tail, TailCount);
    Feed(R, Source, 0, Size, Sink, Piece, Text.Bytes);
    Found.Form = fkByteForm;
    Found.Mode = R.Mode();
    Found.TextLength = R.TextLength();
    Found.ByteFormSize = R.Size();
  } else {
    TLineReader R(Key);
    TWipedBuffer Text(TLineReader::UpdateBound(kPiece));
    // LineTail reuses Piece as its scratch buffer, so First no longer points at the input's
    // beginning afterwards.
    const std::string Tail = LineTail(Source, Mark, Size, Piece);
    R.SetTail(Tail.data(), Tail.size());
    Feed(R, Source, Mark, Size, Sink, Piece, Text.Bytes);
    Found.Form = fkLine;
    Found.Mode = R.Mode();
    Found.TextLength = R.TextLength();
    Found.FormOffset = Mark;
    LineByteFormSize(Found.Mode, static_cast<uint64_t>(Found.TextLength), Found.ByteFormSize);
    // LineByteFormSize gives 12 for an empty text, but an input of blanks only carries no byte
    // form.
    if (Found.TextLength == 0 && !R.HeaderRead()) Found.ByteFormSize = 0;
  }
  Found.FillChecksKey = FillChecksKey(Found.TextLength);
  // Reached only after Finish has passed; an exception leaves the caller's Header as it was.
  if (Header != nullptr) *Header = Found;
}

}  // namespace norvane
