// The legacy side of export-age: the input through the library's whole-input driver, the same
// one that decrypt reads with, so that both give every input the same verdict.
#include "commands/export_age_reader.h"

#include <algorithm>

#include "base/exit_status.h"
#include "commands/form_files.h"
#include "io/input.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_decoder.h"
#include "terminal/progress.h"

namespace norvane::tool {
namespace {

class CallbackSink final : public TFormTextSink {
 public:
  explicit CallbackSink(const TextSink& Out) : FOut(Out) {}
  void Write(const void* Text, size_t Count) override {
    FOut(static_cast<const uint8_t*>(Text), Count);
  }

 private:
  const TextSink& FOut;
};

}  // namespace

SpoolOptions LegacySpool(const std::string& Folder) {
  SpoolOptions spool;
  spool.Folder = Folder;
  spool.CheckStart = [](const std::string& First, SpoolOptions& Self) {
    // A byte form is kept up to what its header announces; a byte more is trailing bytes,
    // and the rest of the stream is counted for the message, as for the same bytes by name.
    TFormHeader header;
    try {
      if (ParseFormHeader(First.data(), First.size(), false, header) && header.Form == fkByteForm) {
        Self.StopAfter = static_cast<int64_t>(header.ByteFormSize) + 1;
        Self.CountBeyond = static_cast<int64_t>(kTrailingCount);
        Self.Stopped = [header](const std::string& Name, int64_t Total, bool Ended) {
          FailTrailing(Name, header.TextLength, header.ByteFormSize, static_cast<uint64_t>(Total),
                       Ended);
        };
      }
    } catch (const EFormatError&) {
      // A header that is wrong is reported when the spool is read, by the driver.
    }
  };
  return spool;
}

FormFacts ReadLegacyText(Input& In, const std::string& Key, const TextSink& Out, Progress& Bar,
                         unsigned Jobs) {
  char first[FormProbeSize];
  const size_t count = static_cast<size_t>(std::min<int64_t>(In.Size(), sizeof first));
  In.ReadAt(0, first, count);
  size_t start = 0;
  if (GuessInputForm(first, count, start) == fgByteForm) {
    // The byte form as decrypt reads it, on several cores where its mode allows.
    try {
      return DecipherByteFormFile(Key, In, Out, Jobs, Bar);
    } catch (const EFormatError& e) {
      FailFormat(NameForMessage(In.Name()), e);
    }
  }
  InputSource source(In, Bar);
  CallbackSink sink(Out);
  TFormHeader header;
  try {
    DecodeForm(Key, source, sink, &header);
  } catch (const EFormatError& e) {
    FailFormat(NameForMessage(In.Name()), e);
  }
  return FactsOf(header);
}

}  // namespace norvane::tool
