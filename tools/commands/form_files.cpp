#include "commands/form_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <span>
#include <vector>

#include "base/exit_status.h"
#include "base/hex.h"
#include "base/secret.h"
#include "commands/block_pieces.h"
#include "commands/key_check.h"
#include "io/input.h"
#include "io/output.h"
#include "io/spool.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_decoder.h"
#include "platform/os_random.h"
#include "platform/platform.h"
#include "terminal/progress.h"

namespace norvane::tool {
namespace {

// Text and enciphered data move in pieces of this size.
constexpr size_t kChunk = 512 * 1024;
// How much of a file's start ProbeForm reads to find the end of a line's header.
constexpr size_t kProbeSize = 64 * 1024;
// A piped line's header must come within this many bytes (blanks may precede it).
constexpr size_t kMaxBeforeHeader = 1024 * 1024;

[[noreturn]] void FailIo(const std::string& Path, int Error) {
  Fail(ExitStatus::IoError, NameForMessage(Path) + ": " + platform::ErrorText(Error));
}

// The form that First (an input's first bytes) begins, after a byte order mark before a
// line; anything else is refused with the library's error.
TFormKind CheckGuess(const std::string& Name, const uint8_t* First, size_t Count) {
  size_t start = 0;
  switch (GuessInputForm(First, Count, start)) {
    case fgByteForm:
      return fkByteForm;
    case fgLine:
      return fkLine;
    case fgNeither:
      break;
  }
  try {
    RaiseUnknownForm();
  } catch (const EFormatError& e) {
    FailFormat(Name, e);
  }
}

// Bytes after a piped byte form are counted to the end of the stream (none is kept), so that
// the message gives the input's size as it does for the same bytes by name; a stream that
// goes on past this many bytes is reported as larger than that instead of read forever.
constexpr uint64_t kTrailingCount = 64ull * 1024 * 1024;

// Raises the trailing bytes' error (EFormatError) of a piped byte form of FormSize bytes
// whose first Taken bytes (more than FormSize) were read.
[[noreturn]] void RaiseTrailing(Source& In, std::vector<uint8_t>& Chunk, int64_t TextLength,
                                uint64_t FormSize, uint64_t Taken) {
  const uint64_t bound = FormSize + kTrailingCount;
  for (;;) {
    const size_t n = In.Read(Chunk.data(), Chunk.size());
    if (n == 0) break;
    Taken += n;
    if (Taken > bound) {
      throw EFormatError(feTrailing, "trailing bytes (more than " + std::to_string(bound) +
                                         " bytes where the header needs " +
                                         std::to_string(FormSize) + ")");
    }
  }
  TFormHeader header;
  header.Form = fkByteForm;
  header.TextLength = TextLength;
  header.ByteFormSize = FormSize;
  CheckFormSize(header, Taken);  // raises: Taken > FormSize
  throw EFormatError(feTrailing, "trailing bytes");
}

// The note on a text whose key nothing checks (the empty text is the same under any key).
template <class Reader>
void NoteUndetectable(const std::string& Name, const Reader& R, const ReadOptions& Options) {
  if (Options.DigestExpected || R.TextLength == 0 || R.FillChecksKey) return;
  NoteKeyUnchecked(Name, Options.Quiet, "--expect-sha1 proves the text");
}

bool IsLineCharacter(uint8_t C) {
  return C >= PackFirstChar && C <= LineLastChar;
}

class CallbackSink final : public TFormTextSink {
 public:
  explicit CallbackSink(const TextSink& Out) : FOut(Out) {}
  void Write(const void* Text, size_t Count) override {
    FOut(static_cast<const uint8_t*>(Text), Count);
  }

 private:
  const TextSink& FOut;
};

// Feeds Reader the bytes of In from From to its end, writing the text to Out.
template <class Reader>
void FeedRest(Reader& R, Input& In, int64_t From, const TextSink& Out, Progress& Shown,
              int64_t Shift) {
  std::vector<uint8_t> in(kChunk);
  Secret text(Reader::UpdateBound(kChunk));
  for (int64_t at = From; at < In.Size();) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(kChunk, In.Size() - at));
    In.ReadAt(at, in.data(), count);
    size_t n;
    if constexpr (std::is_same_v<Reader, TLineReader>) {
      n = R.Update(reinterpret_cast<const char*>(in.data()), count, text.Data());
    } else {
      n = R.Update(in.data(), count, text.Data());
    }
    Out(text.Data(), n);
    at += static_cast<int64_t>(count);
    Shown.Update(Shift + at);
  }
}

FormFacts ReadByteForm(const std::string& Key, Input& In, const TextSink& Out,
                       const ReadOptions& Options) {
  Progress progress(In.Size(), Options.Quiet);
  const FormFacts facts =
      DecipherByteFormFile(Key, In, Out, Options.Jobs, progress, [&](const FormFacts& Header) {
        NoteUndetectable(NameForMessage(In.Name()), Header, Options);
      });
  progress.Finish();
  return facts;
}

FormFacts ReadLine(const std::string& Key, Input& In, const TextSink& Out,
                   const ReadOptions& Options) {
  Progress progress(In.Size(), Options.Quiet);
  InputSource source(In, progress);
  CallbackSink sink(Out);
  TFormHeader header;
  DecodeForm(Key, source, sink, &header);
  progress.Finish();
  const FormFacts facts = FactsOf(header);
  NoteUndetectable(NameForMessage(In.Name()), facts, Options);
  return facts;
}

// Reads from a stream until Count bytes are in Buffer or the stream ends; returns how many.
size_t ReadFull(Source& In, uint8_t* Buffer, size_t Count) {
  size_t got = 0;
  while (got < Count) {
    size_t n = In.Read(Buffer + got, Count - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

// ---- InputSource -------------------------------------------------------------------------

uint64_t InputSource::Size() {
  return static_cast<uint64_t>(FIn.Size());
}

void InputSource::ReadAt(uint64_t Offset, void* Buffer, size_t Count) {
  FIn.ReadAt(static_cast<int64_t>(Offset), Buffer, Count);
  if (Offset == FNext) {
    FNext += Count;
    FShown.Update(static_cast<int64_t>(FNext));
  }
}

// ---- the byte form of a file --------------------------------------------------------------

FormFacts DecipherByteFormFile(const std::string& Key, Input& In, const TextSink& Out,
                               unsigned Jobs, Progress& Shown,
                               const std::function<void(const FormFacts&)>& Header) {
  const int64_t size = In.Size();
  TByteFormReader reader(Key);
  reader.SetInputSize(static_cast<uint64_t>(size));
  // The IV, where a chained mode has one: the input's last bytes.
  uint8_t tail[FormIvSize] = {};
  const size_t tailSize = static_cast<size_t>(std::min<int64_t>(size, FormIvSize));
  In.ReadAt(size - static_cast<int64_t>(tailSize), tail, tailSize);
  reader.SetTail(tail, tailSize);
  uint8_t head[FormHeaderSize];
  const size_t headSize = static_cast<size_t>(std::min<int64_t>(size, FormHeaderSize));
  In.ReadAt(0, head, headSize);
  uint8_t none[TByteFormReader::UpdateBound(FormHeaderSize)];
  reader.Update(head, headSize, none);
  if (Header) Header(FactsOf(reader));
  if (reader.HeaderRead() && reader.TextLength() > 0 && CanSplit(reader.Mode(), true)) {
    const int64_t end =
        IsChainedMode(reader.Mode()) ? static_cast<int64_t>(reader.IvOffset()) : size;
    const int64_t data = end - static_cast<int64_t>(FormHeaderSize);
    if (WorthSplitting(data, Jobs)) {
      uint8_t iv[FormIvSize] = {};
      if (IsChainedMode(reader.Mode())) {
        if (end + static_cast<int64_t>(FormIvSize) == size) {
          std::memcpy(iv, tail, sizeof iv);  // read above as the tail
        } else {
          In.ReadAt(end, iv, sizeof iv);
        }
      }
      const bool fillZero =
          DecipherPieces(Key, reader.Mode(), iv, In, static_cast<int64_t>(FormHeaderSize), data,
                         reader.TextLength(), Out, Jobs, Shown);
      if (!fillZero) FailFormat(NameForMessage(In.Name()), EFormatError(feFill, FillMessage()));
      return FactsOf(reader);
    }
  }
  FeedRest(reader, In, static_cast<int64_t>(headSize), Out, Shown, 0);
  reader.Finish();
  return FactsOf(reader);
}

// ---- Source ------------------------------------------------------------------------------

Source::~Source() {
  if (FOwnsFd) {
    int error;
    platform::CloseFd(FFd, error);
  }
}

std::unique_ptr<Source> Source::Open(const std::string& Path) {
  std::unique_ptr<Source> source(new Source());
  source->FPath = Path == "-" ? "standard input" : Path;
  source->FName = NameForMessage(source->FPath);
  int error = 0;
  platform::FileInfo info;
  if (Path == "-") {
    const int64_t base = platform::CurrentOffset(0);
    if (platform::StatFd(0, info, error) && info.Kind == platform::FileKind::Regular && base >= 0 &&
        base <= info.Size) {
      source->FFile = OpenInput("-");
    } else {
      source->FFd = 0;
    }
    return source;
  }
  if (Path.empty()) FailIo(Path, ENOENT);
  const int fd = platform::OpenRead(Path, error);
  if (fd < 0) FailIo(Path, error);
  if (!platform::StatFd(fd, info, error)) {
    platform::CloseFd(fd, error);
    FailIo(Path, error);
  }
  if (info.Kind == platform::FileKind::Directory) {
    platform::CloseFd(fd, error);
    FailIo(Path, EISDIR);
  }
  if (info.Kind == platform::FileKind::Regular) {
    source->FFile = RegularFileInput(fd, Path, info);  // opened once
    return source;
  }
  source->FFd = fd;
  source->FOwnsFd = true;
  return source;
}

size_t Source::Read(void* Buffer, size_t Count) {
  int error = 0;
  const int64_t n = platform::ReadSome(FFd, Buffer, Count, error);
  if (n < 0) FailIo(FPath, error);
  return static_cast<size_t>(n);
}

std::unique_ptr<Input> Source::TakeFile(const std::string& Folder, int64_t Limit,
                                        const std::string& TooLarge) {
  if (FFile) return std::move(FFile);
  Spool spool(Folder, FPath, Limit, TooLarge);
  Secret chunk(kChunk);
  for (;;) {
    const size_t n = Read(chunk.Data(), kChunk);
    if (n == 0) break;
    spool.Write(chunk.Data(), n);
  }
  return spool.Finish();
}

// ---- Errors ------------------------------------------------------------------------------

[[noreturn]] void FailFormat(const std::string& Name, const EFormatError& Error) {
  ExitStatus status = ExitStatus::BadInput;
  if (Error.Code() == feTooLong) status = ExitStatus::Usage;
  if (Error.Code() == feSequence) status = ExitStatus::Failure;
  Fail(status, Name + ": " + Error.Message());
}

// ---- encrypt -----------------------------------------------------------------------------

void WriteForm(TFormKind Kind, const std::string& Key, TCipherMode Mode, const TDataBlock& Iv,
               Input& In, Output& Out, bool Quiet, unsigned Jobs) {
  const std::string name = NameForMessage(In.Name());
  const auto size = static_cast<uint64_t>(In.Size());
  Progress progress(In.Size(), Quiet);
  try {
    if (Kind == fkByteForm) {
      TByteFormWriter writer(Key, Mode, Iv, size);
      if (CanSplit(Mode, false) && WorthSplitting(In.Size(), Jobs)) {
        EncipherPieces(writer, Key, In, Out, Jobs, progress);
        progress.Finish();
        return;
      }
      Secret text(kChunk);
      std::vector<uint8_t> out(
          std::max(TByteFormWriter::UpdateBound(kChunk), TByteFormWriter::FinishBound));
      for (uint64_t done = 0; done < size;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(kChunk, size - done));
        In.ReadAt(static_cast<int64_t>(done), text.Data(), count);
        Out.Write(out.data(), writer.Update(text.Data(), count, out.data()));
        done += count;
        progress.Update(static_cast<int64_t>(done));
      }
      Out.Write(out.data(), writer.Finish(out.data()));
    } else {
      TLineWriter writer(Key, Mode, Iv, size);
      Secret text(kChunk);
      std::vector<char> out(std::max(TLineWriter::UpdateBound(kChunk), TLineWriter::FinishBound) +
                            1);
      for (uint64_t done = 0; done < size;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(kChunk, size - done));
        In.ReadAt(static_cast<int64_t>(done), text.Data(), count);
        Out.Write(out.data(), writer.Update(text.Data(), count, out.data()));
        done += count;
        progress.Update(static_cast<int64_t>(done));
      }
      size_t n = writer.Finish(out.data());
      out[n++] = '\n';
      Out.Write(out.data(), n);
    }
  } catch (const EFormatError& e) {
    FailFormat(name, e);
  }
  progress.Finish();
}

// ---- decrypt -----------------------------------------------------------------------------

TFormKind ProbeForm(Input& In, FormFacts& Facts) {
  const std::string name = NameForMessage(In.Name());
  const int64_t size = In.Size();
  // Kept by the input: the reading that follows takes the header from it.
  const std::string& start = In.KeepStart(kProbeSize);
  const std::span<const uint8_t> first(reinterpret_cast<const uint8_t*>(start.data()),
                                       start.size());
  const TFormKind kind = CheckGuess(name, first.data(), std::min(first.size(), FormProbeSize));
  try {
    TFormHeader header;
    const bool last = first.size() == static_cast<size_t>(size);
    Facts = FormFacts{};
    if (ParseFormHeader(first.data(), first.size(), last, header)) {
      Facts = FactsOf(header);
    }
    // The byte form's sizes are known from the header and the file: checked before the key.
    if (Facts.HeaderRead) CheckFormSize(header, static_cast<uint64_t>(size));
  } catch (const EFormatError& e) {
    FailFormat(name, e);
  }
  return kind;
}

TextSink ToOutput(Output& Out) {
  return [&Out](const uint8_t* Data, size_t Count) { Out.Write(Data, Count); };
}

FormFacts ReadForm(TFormKind Kind, const std::string& Key, Input& In, const TextSink& Out,
                   const ReadOptions& Options) {
  try {
    return Kind == fkByteForm ? ReadByteForm(Key, In, Out, Options)
                              : ReadLine(Key, In, Out, Options);
  } catch (const EFormatError& e) {
    FailFormat(NameForMessage(In.Name()), e);
  }
}

FormFacts ReadFormFromStream(const std::string& Key, Source& In, const TextSink& Out,
                             const ReadOptions& Options) {
  const std::string& name = In.Name();
  uint8_t first[FormProbeSize];
  const size_t got = ReadFull(In, first, sizeof first);
  const TFormKind kind = CheckGuess(name, first, got);
  Secret text(TLineReader::UpdateBound(kChunk) + TByteFormReader::UpdateBound(kChunk));
  std::vector<uint8_t> chunk(kChunk);
  try {
    if (kind == fkByteForm) {
      TByteFormReader reader(Key);
      const size_t head = std::min(got, FormHeaderSize);
      reader.Update(first, head, text.Data());
      if (!reader.HeaderRead()) {
        reader.Finish();  // cut short inside the header: reported here
        return FactsOf(reader);
      }
      NoteUndetectable(name, FactsOf(reader), Options);
      // The whole form's size, which the header gives: one byte more shows trailing bytes.
      const uint64_t limit = reader.Size() + 1;
      uint64_t taken = got;
      if (reader.NeedsIv()) {
        // The IV lies behind the data: the enciphered rest goes to a spool file first.
        Spool spool(Options.SpoolFolder, In.Path());
        spool.Write(first + head, got - head);
        while (taken < limit) {
          const size_t n = In.Read(chunk.data(), std::min<uint64_t>(kChunk, limit - taken));
          if (n == 0) break;
          spool.Write(chunk.data(), n);
          taken += n;
        }
        if (taken >= limit) RaiseTrailing(In, chunk, reader.TextLength(), reader.Size(), taken);
        std::unique_ptr<Input> rest = spool.Finish();
        const int64_t ivAt = static_cast<int64_t>(reader.IvOffset() - head);
        if (ivAt + static_cast<int64_t>(FormIvSize) <= rest->Size()) {
          uint8_t iv[FormIvSize];
          rest->ReadAt(ivAt, iv, sizeof iv);
          reader.SetInitVect(iv);
        }
        Progress progress(rest->Size(), Options.Quiet);
        FeedRest(reader, *rest, 0, Out, progress, 0);
        reader.Finish();
        progress.Finish();
        return FactsOf(reader);
      }
      Out(text.Data(), reader.Update(first + head, got - head, text.Data()));
      while (taken < limit) {
        const size_t n = In.Read(chunk.data(), std::min<uint64_t>(kChunk, limit - taken));
        if (n == 0) break;
        Out(text.Data(), reader.Update(chunk.data(), n, text.Data()));
        taken += n;
      }
      if (taken >= limit) RaiseTrailing(In, chunk, reader.TextLength(), reader.Size(), taken);
      reader.Finish();
      return FactsOf(reader);
    }

    // A line is spooled (enciphered bytes only) and then read as a file, so that it gets the
    // verdict of the same bytes by name. Once its header is known it bounds what is read: no
    // more data characters than the line holds and no more other characters than it may
    // carry (the library's LineJunkLimit), so that an endless stream is not read forever.
    Spool spool(Options.SpoolFolder, In.Path());
    std::string head;  // the first bytes, until they hold the header
    bool known = false;
    uint64_t data = 0, other = 0;
    uint64_t dataLimit = UINT64_MAX, otherLimit = UINT64_MAX;
    auto take = [&](const uint8_t* Bytes, size_t N) {
      spool.Write(Bytes, N);
      for (size_t i = 0; i < N; ++i) ++(IsLineCharacter(Bytes[i]) ? data : other);
      if (!known) {
        head.append(reinterpret_cast<const char*>(Bytes), N);
        TFormHeader header;
        if (ParseFormHeader(head.data(), head.size(), false, header)) {
          known = true;
          uint64_t lineSize = 0;
          FormSize(fkLine, header.Mode, static_cast<uint64_t>(header.TextLength), lineSize);
          dataLimit = lineSize;
          otherLimit = LineJunkLimit(lineSize);
        } else if (head.size() > kMaxBeforeHeader) {
          Fail(ExitStatus::BadInput,
               name + ": corrupt printable line (no header in its first MiB)");
        }
      }
      return data <= dataLimit && other <= otherLimit;  // false: the reader says what is wrong
    };
    for (bool more = take(first, got); more;) {
      const size_t n = In.Read(chunk.data(), kChunk);
      if (n == 0) break;
      more = take(chunk.data(), n);
    }
    std::unique_ptr<Input> whole = spool.Finish();
    return ReadLine(Key, *whole, Out, Options);
  } catch (const EFormatError& e) {
    FailFormat(name, e);
  }
}

FormFacts ReadSource(TFormKind Kind, const std::string& Key, Source& In, const TextSink& Out,
                     const ReadOptions& Options) {
  return In.File() != nullptr ? ReadForm(Kind, Key, *In.File(), Out, Options)
                              : ReadFormFromStream(Key, In, Out, Options);
}

}  // namespace norvane::tool
