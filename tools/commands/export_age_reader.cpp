// The library's readers (TByteFormReader, TLineReader) over the tool's inputs. A chained
// mode's IV lies behind the data: it is read from the input's end (a spooled pipe can be
// read there too) before the data is fed from the start.
#include "commands/export_age_reader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "commands/exit_status.h"
#include "commands/zavidiz_options.h"
#include "io/input.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/host/exception.h"
#include "terminal/progress.h"
#include "terminal/secret.h"

namespace norvane::tool {
namespace {

constexpr size_t kPiece = 64 * 1024;

// Holds deciphered text: wiped when it goes.
class TextBuffer {
 public:
  explicit TextBuffer(size_t Size) : FData(Size) {}
  ~TextBuffer() { WipeBytes(FData.data(), FData.size()); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  uint8_t* Data() { return FData.data(); }

 private:
  std::vector<uint8_t> FData;
};

template <class TReader>
int64_t Feed(TReader& Reader, Input& In, int64_t& Offset, int64_t End, const TextSink& Out,
             Progress& Bar) {
  std::vector<char> in(kPiece);
  TextBuffer text(TReader::UpdateBound(kPiece));
  while (Offset < End) {
    size_t count = static_cast<size_t>(std::min<int64_t>(End - Offset, kPiece));
    In.ReadAt(Offset, in.data(), count);
    size_t made = Reader.Update(in.data(), count, text.Data());
    Offset += static_cast<int64_t>(count);
    if (made > 0) Out(text.Data(), made);
    Bar.Update(Offset);
  }
  return Offset;
}

FormFacts ReadByteForm(Input& In, const std::string& Key, const TextSink& Out, Progress& Bar) {
  TByteFormReader reader(Key);
  const int64_t size = In.Size();
  reader.SetInputSize(static_cast<uint64_t>(size));
  int64_t offset = 0;
  Feed(reader, In, offset, std::min<int64_t>(size, FormHeaderSize), Out, Bar);
  if (reader.NeedsIv()) {
    uint8_t iv[FormIvSize];
    In.ReadAt(static_cast<int64_t>(reader.IvOffset()), iv, sizeof iv);
    reader.SetInitVect(iv);
  }
  Feed(reader, In, offset, size, Out, Bar);
  reader.Finish();
  return FactsOf(reader);
}

FormFacts ReadLine(Input& In, const std::string& Key, const TextSink& Out, Progress& Bar) {
  TLineReader reader(Key);
  const int64_t size = In.Size();
  // A chained mode's IV is in the line's last data characters: the reader takes them from
  // the input's end before the data. Line breaks and blanks may be among them, so the tail
  // is far longer than the characters it must hold.
  std::string tail(static_cast<size_t>(std::min<int64_t>(size, kPiece)), '\0');
  In.ReadAt(size - static_cast<int64_t>(tail.size()), tail.data(), tail.size());
  reader.SetTail(tail.data(), tail.size());
  int64_t offset = 0;
  Feed(reader, In, offset, size, Out, Bar);
  reader.Finish();
  return FactsOf(reader);
}

}  // namespace

SpoolOptions LegacySpool(const std::string& Folder) {
  SpoolOptions spool;
  spool.Folder = Folder;
  spool.TooLarge = ": corrupt (larger than the header says)";
  spool.CheckStart = [](const std::string& First, SpoolOptions& Self) {
    if (First.size() < FormHeaderSize || GuessForm(First.data(), First.size()) != fgByteForm) {
      return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(First.data());
    const uint32_t length = static_cast<uint32_t>(bytes[FormLengthAt]) |
                            static_cast<uint32_t>(bytes[FormLengthAt + 1]) << 8 |
                            static_cast<uint32_t>(bytes[FormLengthAt + 2]) << 16 |
                            static_cast<uint32_t>(bytes[FormLengthAt + 3]) << 24;
    uint64_t size = 0;
    if (length <= static_cast<uint32_t>(MaxByteFormText) &&
        FormSize(fkByteForm, bytes[FormModeAt], length, size)) {
      Self.Limit = static_cast<int64_t>(size);
    }
  };
  return spool;
}

LegacyForm ClassifyLegacyInput(Input& In) {
  const std::string name = NameForMessage(In.Name());
  if (In.Size() == 0) Fail(ExitStatus::BadInput, name + ": empty: not something encrypt wrote");
  char first[64];
  size_t count = static_cast<size_t>(std::min<int64_t>(In.Size(), sizeof first));
  In.ReadAt(0, first, count);
  switch (GuessForm(first, count)) {
    case fgByteForm:
      return LegacyForm::ByteForm;
    case fgLine:
      return LegacyForm::Line;
    default:
      Fail(ExitStatus::BadInput,
           name + ": not something encrypt wrote (neither its bytes nor a printable line)");
  }
}

FormFacts ReadLegacyText(Input& In, LegacyForm Form, const std::string& Key, const TextSink& Out,
                         Progress& Bar) {
  try {
    return Form == LegacyForm::ByteForm ? ReadByteForm(In, Key, Out, Bar)
                                        : ReadLine(In, Key, Out, Bar);
  } catch (const EFormatError& e) {
    Fail(ExitStatus::BadInput, NameForMessage(In.Name()) + ": " + e.Message());
  }
}

}  // namespace norvane::tool
