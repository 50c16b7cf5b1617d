#include "commands/form_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "commands/block_pieces.h"
#include "commands/exit_status.h"
#include "commands/hex.h"
#include "commands/key_check.h"
#include "io/input.h"
#include "io/output.h"
#include "io/spool.h"
#include "norvane/frontend/form_codec.h"
#include "platform/os_random.h"
#include "platform/platform.h"
#include "terminal/progress.h"
#include "terminal/secret.h"

namespace norvane::tool {
namespace {

// Text and enciphered data move in pieces of this size.
constexpr size_t kChunk = 512 * 1024;
// How much of a file's start ProbeForm reads to find the end of a line's header.
constexpr size_t kProbeSize = 64 * 1024;
// The longest tail searched for a line's IV: the line's end may hold blanks and breaks.
constexpr size_t kMaxTail = 4 * 1024 * 1024;
// A piped line's header must come within this many bytes (blanks may precede it).
constexpr size_t kMaxBeforeHeader = 1024 * 1024;

// A buffer for text, overwritten when it goes.
struct TextBuffer {
  std::vector<uint8_t> Bytes;
  explicit TextBuffer(size_t Size) : Bytes(Size) {}
  ~TextBuffer() { WipeBytes(Bytes.data(), Bytes.size()); }
  uint8_t* Data() { return Bytes.data(); }
};

[[noreturn]] void FailIo(const std::string& Path, int Error) {
  Fail(ExitStatus::IoError, NameForMessage(Path) + ": " + platform::ErrorText(Error));
}

// The form that First (an input's first bytes) begins; anything else is refused with the
// library's error.
TFormKind CheckGuess(const std::string& Name, const uint8_t* First, size_t Count) {
  switch (GuessForm(First, Count)) {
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

// A key that nobody knows, for readers that check a header and decipher nothing.
Secret ProbeKey() {
  uint8_t bytes[16];
  OsRandomBytes(bytes, sizeof bytes);
  Secret key(ToHex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)));
  WipeBytes(bytes, sizeof bytes);
  return key;
}

// The note on a text whose key nothing checks (the empty text is the same under any key).
template <class Reader>
void NoteUndetectable(const std::string& Name, const Reader& R, const ReadOptions& Options) {
  if (Options.DigestExpected || R.TextLength() == 0 || R.FillChecksKey()) return;
  NoteKeyUnchecked(Name, Options.Quiet, "--expect-sha1 proves the text");
}

// Feeds a line reader one character at a time until its header is read (so that no data
// reaches it before its IV) or Count characters are gone; returns how many it took.
size_t FeedLineHeader(TLineReader& Reader, const uint8_t* In, size_t Count) {
  uint8_t none[TLineReader::UpdateBound(1)];
  size_t i = 0;
  while (i < Count && !Reader.HeaderRead()) {
    Reader.Update(reinterpret_cast<const char*>(In) + i, 1, none);
    ++i;
  }
  return i;
}

bool IsLineCharacter(uint8_t C) {
  return C >= PackFirstChar && C <= LineLastChar;
}

// Hands a line reader the end of In, before its data: enough of it to hold the last
// TailCharacters data characters, where a chained mode's IV is (blanks and line breaks may
// be among them). A line whose end holds more than kMaxTail of those is refused.
void SetLineTail(TLineReader& Reader, Input& In, const std::string& Name) {
  const auto size = static_cast<uint64_t>(In.Size());
  for (uint64_t tail = 4096;; tail *= 4) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(tail, size));
    std::vector<char> bytes(count);
    if (count > 0) In.ReadAt(static_cast<int64_t>(size - count), bytes.data(), count);
    const auto characters =
        static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), [](char C) {
          return IsLineCharacter(static_cast<uint8_t>(C));
        }));
    if (characters >= TLineReader::TailCharacters || count == size) {
      Reader.SetTail(bytes.data(), count);
      return;
    }
    if (tail >= kMaxTail) {
      Fail(
          ExitStatus::BadInput,
          Name + ": corrupt printable line (more than 4 MiB of blanks and line breaks at its end)");
    }
  }
}

// Feeds Reader the bytes of In from From to its end, writing the text to Out.
template <class Reader>
void FeedRest(Reader& R, Input& In, int64_t From, Output& Out, Progress& Shown, int64_t Shift) {
  std::vector<uint8_t> in(kChunk);
  TextBuffer text(Reader::UpdateBound(kChunk));
  for (int64_t at = From; at < In.Size();) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(kChunk, In.Size() - at));
    In.ReadAt(at, in.data(), count);
    size_t n;
    if constexpr (std::is_same_v<Reader, TLineReader>) {
      n = R.Update(reinterpret_cast<const char*>(in.data()), count, text.Data());
    } else {
      n = R.Update(in.data(), count, text.Data());
    }
    Out.Write(text.Data(), n);
    at += static_cast<int64_t>(count);
    Shown.Update(Shift + at);
  }
}

FormFacts ReadByteForm(const std::string& Key, Input& In, Output& Out, const ReadOptions& Options) {
  const std::string name = NameForMessage(In.Name());
  const int64_t size = In.Size();
  TByteFormReader reader(Key);
  reader.SetInputSize(static_cast<uint64_t>(size));
  {
    // The IV, where a chained mode has one: the input's last bytes.
    uint8_t tail[FormIvSize];
    const size_t tailSize = static_cast<size_t>(std::min<int64_t>(size, FormIvSize));
    In.ReadAt(size - static_cast<int64_t>(tailSize), tail, tailSize);
    reader.SetTail(tail, tailSize);
  }
  uint8_t head[FormHeaderSize];
  const size_t headSize = static_cast<size_t>(std::min<int64_t>(size, FormHeaderSize));
  In.ReadAt(0, head, headSize);
  uint8_t none[TByteFormReader::UpdateBound(FormHeaderSize)];
  reader.Update(head, headSize, none);
  NoteUndetectable(name, reader, Options);
  Progress progress(size, Options.Quiet);
  if (reader.HeaderRead() && reader.TextLength() > 0 && CanSplit(reader.Mode(), true)) {
    const int64_t end =
        IsChainedMode(reader.Mode()) ? static_cast<int64_t>(reader.IvOffset()) : size;
    const int64_t data = end - static_cast<int64_t>(FormHeaderSize);
    if (WorthSplitting(data, Options.Jobs)) {
      uint8_t iv[FormIvSize] = {};
      if (IsChainedMode(reader.Mode())) In.ReadAt(end, iv, sizeof iv);
      const bool fillZero =
          DecipherPieces(Key, reader.Mode(), iv, In, static_cast<int64_t>(FormHeaderSize), data,
                         reader.TextLength(), Out, Options.Jobs, progress);
      if (!fillZero) FailFormat(name, EFormatError(feFill, FillMessage()));
      progress.Finish();
      return FactsOf(reader);
    }
  }
  FeedRest(reader, In, static_cast<int64_t>(headSize), Out, progress, 0);
  reader.Finish();
  progress.Finish();
  return FactsOf(reader);
}

FormFacts ReadLine(const std::string& Key, Input& In, Output& Out, const ReadOptions& Options) {
  const std::string name = NameForMessage(In.Name());
  TLineReader reader(Key);
  SetLineTail(reader, In, name);
  Progress progress(In.Size(), Options.Quiet);
  bool noted = false;
  std::vector<uint8_t> in(kChunk);
  TextBuffer text(TLineReader::UpdateBound(kChunk));
  for (int64_t at = 0; at < In.Size();) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(kChunk, In.Size() - at));
    In.ReadAt(at, in.data(), count);
    Out.Write(text.Data(),
              reader.Update(reinterpret_cast<const char*>(in.data()), count, text.Data()));
    if (!noted && reader.HeaderRead()) {
      NoteUndetectable(name, reader, Options);
      noted = true;
    }
    at += static_cast<int64_t>(count);
    progress.Update(at);
  }
  reader.Finish();
  progress.Finish();
  return FactsOf(reader);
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
    platform::CloseFd(fd, error);
    source->FFile = OpenInput(Path);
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
  TextBuffer chunk(kChunk);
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
      TextBuffer text(kChunk);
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
      TextBuffer text(kChunk);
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
  std::vector<uint8_t> first(static_cast<size_t>(std::min<int64_t>(size, kProbeSize)));
  if (!first.empty()) In.ReadAt(0, first.data(), first.size());
  const TFormKind kind = CheckGuess(name, first.data(), std::min<size_t>(first.size(), 64));
  const Secret key = ProbeKey();
  try {
    if (kind == fkByteForm) {
      TByteFormReader reader(key.Value());
      reader.SetInputSize(static_cast<uint64_t>(size));
      uint8_t none[TByteFormReader::UpdateBound(FormHeaderSize)];
      const size_t head = std::min(first.size(), FormHeaderSize);
      reader.Update(first.data(), head, none);
      if (head < FormHeaderSize) reader.Finish();
      Facts = FactsOf(reader);
    } else {
      TLineReader reader(key.Value());
      FeedLineHeader(reader, first.data(), first.size());
      // All of a short input went in, and none of it was data: its end can be judged too.
      if (!reader.HeaderRead() && first.size() == static_cast<size_t>(size)) reader.Finish();
      Facts = FactsOf(reader);
    }
  } catch (const EFormatError& e) {
    FailFormat(name, e);
  }
  return kind;
}

FormFacts ReadForm(TFormKind Kind, const std::string& Key, Input& In, Output& Out,
                   const ReadOptions& Options) {
  try {
    return Kind == fkByteForm ? ReadByteForm(Key, In, Out, Options)
                              : ReadLine(Key, In, Out, Options);
  } catch (const EFormatError& e) {
    FailFormat(NameForMessage(In.Name()), e);
  }
}

FormFacts ReadFormFromStream(const std::string& Key, Source& In, Output& Out,
                             const ReadOptions& Options) {
  const std::string& name = In.Name();
  uint8_t first[64];
  const size_t got = ReadFull(In, first, sizeof first);
  const TFormKind kind = CheckGuess(name, first, got);
  TextBuffer text(TLineReader::UpdateBound(kChunk) + TByteFormReader::UpdateBound(kChunk));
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
      NoteUndetectable(name, reader, Options);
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
      Out.Write(text.Data(), reader.Update(first + head, got - head, text.Data()));
      while (taken < limit) {
        const size_t n = In.Read(chunk.data(), std::min<uint64_t>(kChunk, limit - taken));
        if (n == 0) break;
        Out.Write(text.Data(), reader.Update(chunk.data(), n, text.Data()));
        taken += n;
      }
      reader.Finish();
      return FactsOf(reader);
    }

    // A line: its header is read by a reader that deciphers nothing, while the bytes go
    // to a spool file; the header then gives the line's size, which bounds the rest.
    const Secret probeKey = ProbeKey();
    TLineReader probe(probeKey.Value());
    Spool spool(Options.SpoolFolder, In.Path());
    size_t used = FeedLineHeader(probe, first, got);
    spool.Write(first, got);
    size_t last = got;  // the bytes of the last piece read, in chunk or first
    const uint8_t* lastBytes = first;
    while (!probe.HeaderRead()) {
      if (spool.Size() > static_cast<int64_t>(kMaxBeforeHeader)) {
        Fail(ExitStatus::BadInput, name + ": corrupt printable line (no header in its first MiB)");
      }
      last = In.Read(chunk.data(), kChunk);
      if (last == 0) break;
      lastBytes = chunk.data();
      used = FeedLineHeader(probe, chunk.data(), last);
      spool.Write(chunk.data(), last);
    }
    if (!probe.HeaderRead()) {
      // The stream ended first: blanks only (the empty text), or a header cut short.
      std::unique_ptr<Input> whole = spool.Finish();
      return ReadLine(Key, *whole, Out, Options);
    }
    // The rest may hold no more data characters than the line's whole size, and no more
    // blanks and line breaks than two for each of those: more is refused at once.
    uint64_t lineSize = 0;
    FormSize(fkLine, probe.Mode(), static_cast<uint64_t>(probe.TextLength()), lineSize);
    const uint64_t maxOther = 2 * lineSize + 4096;
    uint64_t data = 0, other = 0;
    auto count = [&](const uint8_t* Bytes, size_t N) {
      for (size_t i = 0; i < N; ++i) ++(IsLineCharacter(Bytes[i]) ? data : other);
      if (other > maxOther) {
        Fail(ExitStatus::BadInput,
             name + ": corrupt printable line (more blanks and line breaks than it may hold)");
      }
      return data <= lineSize;  // false: surely too many characters, the reader says so
    };
    bool within = count(lastBytes + used, last - used);
    if (probe.NeedsIv()) {
      // The IV is at the line's end: all of it goes to the spool (enciphered data only),
      // which is then read as a file.
      while (within) {
        const size_t n = In.Read(chunk.data(), kChunk);
        if (n == 0) break;
        within = count(chunk.data(), n);
        spool.Write(chunk.data(), n);
      }
      std::unique_ptr<Input> whole = spool.Finish();
      return ReadLine(Key, *whole, Out, Options);
    }
    // No IV needed: the spool's few bytes first, then the stream as it comes.
    NoteUndetectable(name, probe, Options);
    TLineReader reader(Key);
    {
      std::unique_ptr<Input> start = spool.Finish();
      std::vector<char> bytes(static_cast<size_t>(start->Size()));
      start->ReadAt(0, bytes.data(), bytes.size());
      TextBuffer out(TLineReader::UpdateBound(bytes.size()));
      Out.Write(out.Data(), reader.Update(bytes.data(), bytes.size(), out.Data()));
    }
    while (within) {
      const size_t n = In.Read(chunk.data(), kChunk);
      if (n == 0) break;
      within = count(chunk.data(), n);
      Out.Write(text.Data(),
                reader.Update(reinterpret_cast<const char*>(chunk.data()), n, text.Data()));
    }
    reader.Finish();
    return FactsOf(reader);
  } catch (const EFormatError& e) {
    FailFormat(name, e);
  }
}

}  // namespace norvane::tool
