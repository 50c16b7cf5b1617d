// The C interface of the formats' codec: the mode list, the size queries, writer and reader
// handles, and whole inputs through them from callbacks or files (norvane_c.h).
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "norvane/capi/callback_stream.h"
#include "norvane/capi/capi_status.h"
#include "norvane/capi/file_target.h"
#include "norvane/components/dcp_sha1.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_decoder.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/secure_wipe.h"

// Puts the byte form and line codecs behind a C interface, in two layers. A handle, once created,
// holds exactly one of its two codecs, so the handle calls test Line and otherwise use Bytes;
// OnHandle runs their work and marks the handle Spent when it fails. The stream and file calls
// wrap both ends as TIo objects and hand them to Encipher or Decipher, which choose the codec and
// move the data piece by piece. Arguments are checked before any work starts, and Guard surrounds
// the code that may raise.
struct nv_writer {
  std::optional<norvane::TByteFormWriter> Bytes;
  std::optional<norvane::TLineWriter> Line;
  bool Spent = false;  // a call failed: the output is incomplete
};

// The reading counterpart of nv_writer: nv_reader_create fills either Bytes or Line and leaves the
// other empty, and that choice holds for the handle's whole life.
struct nv_reader {
  std::optional<norvane::TByteFormReader> Bytes;
  std::optional<norvane::TLineReader> Line;
  bool Spent = false;
  // Set as the last step of nv_reader_finish, so it stays false when Finish raises;
  // nv_reader_key_check gives no answer before it is true.
  bool Finished = false;  // Finish succeeded
};

namespace {

using norvane::capi::Fail;
using norvane::capi::Guard;
using norvane::capi::TSecretKey;

// Callers return this directly, outside OnHandle, so a bad argument does not spend a handle and
// the call can be repeated with a correct one.
int InvalidArgument(const char* What) {
  return Fail(NV_E_INVALID_ARGUMENT, What);
}

// A NULL key passes only together with length 0. Whether the key's length is acceptable is not
// judged here.
bool KeyOk(const void* Key, size_t KeyLen) {
  return Key != nullptr || KeyLen == 0;
}

// The creating and size functions test this first, because later code treats every form other than
// NV_FORM_LINE as the byte form.
bool FormOk(int Form) {
  return Form == NV_FORM_BYTES || Form == NV_FORM_LINE;
}

// The bound of one call, or 0 when the piece is too large to bound.
size_t Bound(int Form, int What, size_t Piece) {
  // Tested before any bound is computed. With a 64-bit size_t the largest piece that passes is
  // 2^63 - 1 bytes; a piece of 2^63 gives 0, which the callers turn into an argument error.
  if (Piece > SIZE_MAX / 2) return 0;
  const bool Line = Form == NV_FORM_LINE;
  switch (What) {
    case NV_CODEC_WRITER_UPDATE:
      return Line ? norvane::TLineWriter::UpdateBound(Piece)
                  : norvane::TByteFormWriter::UpdateBound(Piece);
    // The finish bound is a constant, so Piece plays no part and nv_writer_finish passes 0. A
    // reader has no such case because its Finish gives out no text.
    case NV_CODEC_WRITER_FINISH:
      return Line ? norvane::TLineWriter::FinishBound : norvane::TByteFormWriter::FinishBound;
    case NV_CODEC_READER_UPDATE:
      return Line ? norvane::TLineReader::UpdateBound(Piece)
                  : norvane::TByteFormReader::UpdateBound(Piece);
    // An unknown What shares the result 0 with an oversized piece, so nv_codec_bound cannot tell
    // the two apart and its message names both.
    default:
      return 0;
  }
}

int Spent() {
  return Fail(NV_E_FORMAT_SEQUENCE, "An earlier call on this handle failed");
}

// Runs Body on a handle that a failure spends.
template <class THandle, class TBody>
int OnHandle(THandle* Handle, TBody&& Body) {
  // Body does not run on a spent handle: the codec inside may have stopped in the middle of a
  // piece, and going on would give output with a gap.
  if (Handle->Spent) return Spent();
  const int Status = Guard(Body);
  // A buffer that is too small is the one failure that leaves the handle usable, since the caller
  // can repeat the call with more room.
  if (Status != NV_OK && Status != NV_E_BUFFER_TOO_SMALL) Handle->Spent = true;
  return Status;
}

// What a source or sink of whole-input calls does: read up to n bytes (0 at the end), write
// n bytes, and for deciphering an input that can seek, read it at any offset.
struct TIo {
  // May give fewer bytes than asked, so callers loop; only 0 means the end.
  virtual size_t Read(uint8_t* Data, size_t Count) = 0;
  virtual void Write(const uint8_t* Data, size_t Count) = 0;
  // The bytes from the position to the end, or -1 when that is not known.
  virtual int64_t Remaining() { return -1; }
  // For an input that can seek: its position and its end (true), then reads at any offset.
  virtual bool Span(int64_t&, int64_t&) { return false; }
  // Called only after Span returned true, so a source that cannot seek may leave this empty body
  // in place.
  virtual void ReadAt(int64_t, uint8_t*, size_t) {}

 protected:
  // Protected and not virtual: a TIo cannot be deleted through the base type. The objects are
  // locals of the calls that use them and are passed by reference.
  ~TIo() = default;
};

// The largest piece handed to a codec by EncipherWith and DecipherWith. Their output buffers are
// sized from it, so a larger piece would overrun them.
constexpr size_t kChunk = 64 * 1024;

// Leaves Remaining at its default of -1, so the byte form reader is not told an input size for a
// callback source that is read in order.
struct TCallbackIo final : TIo {
  const nv_stream_callbacks& C;
  explicit TCallbackIo(const nv_stream_callbacks& Callbacks) : C(Callbacks) {}
  size_t Read(uint8_t* Data, size_t Count) override {
    return norvane::capi::ReadFromCallbacks(C, Data, Count);
  }
  void Write(const uint8_t* Data, size_t Count) override {
    norvane::capi::WriteToCallbacks(C, Data, Count);
  }
  bool Span(int64_t& Start, int64_t& End) override {
    // Returns before any callback is made, so the position is untouched and the input can still be
    // read in order from where the caller left it.
    if (C.seek == nullptr) return false;
    // Asking for the end moves the caller's stream there. Reading still works because ReadAt seeks
    // to an absolute offset each time. With the stream at 100 of 1100 bytes this gives Start 100
    // and End 1100.
    Start = C.seek(C.context, 0, NV_SEEK_CURRENT);
    End = Start < 0 ? -1 : C.seek(C.context, 0, NV_SEEK_END);
    return Start >= 0 && End >= Start;
  }
  void ReadAt(int64_t Offset, uint8_t* Data, size_t Count) override {
    // The callback must answer with exactly the offset asked for; a negative result or any other
    // position raises before a byte is read from the wrong place.
    if (C.seek(C.context, Offset, NV_SEEK_BEGIN) != Offset) {
      throw norvane::EStreamError("Stream seek error");
    }
    // Unlike Read, this delivers all Count bytes or raises: an input that has become shorter since
    // Span measured it ends in EReadError rather than a partly filled buffer.
    while (Count > 0) {
      const size_t Got = Read(Data, Count);
      if (Got == 0) throw norvane::EReadError("Stream read error");
      Data += Got;
      Count -= Got;
    }
  }
};

// The stream takes 32-bit counts, so each Count passed through here must fit int32_t; pieces of
// kChunk do.
struct TFileIo final : TIo {
  norvane::TFileStream& F;
  explicit TFileIo(norvane::TFileStream& File) : F(File) {}
  size_t Read(uint8_t* Data, size_t Count) override {
    return static_cast<size_t>(F.Read(Data, static_cast<int32_t>(Count)));
  }
  void Write(const uint8_t* Data, size_t Count) override {
    F.WriteBuffer(Data, static_cast<int32_t>(Count));
  }
  int64_t Remaining() override { return F.Size() - F.Position(); }
  // Always succeeds, so Decipher sends a file through DecodeForm and never through the in-order
  // branch.
  bool Span(int64_t& Start, int64_t& End) override {
    Start = F.Position();
    End = F.Size();
    return true;
  }
  void ReadAt(int64_t Offset, uint8_t* Data, size_t Count) override {
    F.SetPosition(Offset);
    F.ReadBuffer(Data, static_cast<int32_t>(Count));
  }
};

// An input that can seek, from its position to its end, as the whole-input driver reads it.
class TIoSource final : public norvane::TFormSource {
 public:
  // Offsets seen by the driver count from Start, not from the beginning of the stream. With Start
  // 100 and End 1100, Size is 1000 and ReadAt(8) reads at stream offset 108.
  TIoSource(TIo& In, int64_t Start, int64_t End) : FIn(In), FStart(Start), FEnd(End) {}
  // The cast relies on End not being below Start, which TCallbackIo::Span checks before it returns
  // true.
  uint64_t Size() override { return static_cast<uint64_t>(FEnd - FStart); }
  void ReadAt(uint64_t Offset, void* Buffer, size_t Count) override {
    FIn.ReadAt(FStart + static_cast<int64_t>(Offset), static_cast<uint8_t*>(Buffer), Count);
  }

 private:
  TIo& FIn;
  int64_t FStart, FEnd;
};

// Lets DecodeForm write into a TIo, so the same sink, with or without a digest, serves both
// branches of Decipher.
class TIoSink final : public norvane::TFormTextSink {
 public:
  explicit TIoSink(TIo& Out) : FOut(Out) {}
  void Write(const void* Text, size_t Count) override {
    FOut.Write(static_cast<const uint8_t*>(Text), Count);
  }

 private:
  TIo& FOut;
};

// The target of a whole-file call (written all or nothing, or directly).
struct TTargetIo final : TIo {
  norvane::capi::TFileTarget& T;
  explicit TTargetIo(norvane::capi::TFileTarget& Target) : T(Target) {}
  // The target is only written to; an immediate end of input satisfies the interface.
  size_t Read(uint8_t*, size_t) override { return 0; }
  void Write(const uint8_t* Data, size_t Count) override {
    // A reader may give out no text for a piece, for example while the header is incomplete. Such
    // a write must not reach the target, which is to be created at the first real text.
    if (Count != 0) T.Write(Data, Count);
  }
};

// A sink that passes the text on and takes its SHA-1 on the way.
struct TDigestIo final : TIo {
  // Inner is held by reference and must outlive this object; in Decipher it is the caller's Out.
  TIo& Inner;
  norvane::TDCP_sha1 Hash;
  explicit TDigestIo(TIo& Next) : Inner(Next) { Hash.Init(); }
  size_t Read(uint8_t*, size_t) override { return 0; }
  void Write(const uint8_t* Data, size_t Count) override {
    // The hash covers the text in exactly the order and amount passed on, so its final value is
    // that of the whole output. Count must fit int32_t here too.
    Hash.Update(Data, static_cast<int32_t>(Count));
    Inner.Write(Data, Count);
  }
};

// Buffers of the whole-input calls, wiped when they go (the text passes through them).
struct TChunks {
  std::vector<uint8_t> In, Out;
  // Both vectors get their final size here and are not resized later, so no reallocation leaves an
  // unwiped copy of the text behind.
  TChunks(size_t InSize, size_t OutSize) : In(InSize), Out(OutSize) {}
  ~TChunks() {
    // Runs when an exception unwinds the call as well. The empty case is skipped because data() of
    // an empty vector may be null.
    if (!In.empty()) norvane::detail::SecureWipe(In.data(), In.size(), 0);
    if (!Out.empty()) norvane::detail::SecureWipe(Out.data(), Out.size(), 0);
  }
};

// Reads exactly TextLength bytes of text, enciphers them piece by piece and closes the form with
// Finish. A length of 0 skips the loop, so only Finish produces output.
template <class TWriter>
void EncipherWith(TWriter& W, TIo& In, uint64_t TextLength, TIo& Out) {
  // Update and Finish both write from the start of Out, so each result must go to the sink before
  // the next call overwrites it. The size leaves room for either.
  TChunks Buffers(kChunk, TWriter::UpdateBound(kChunk) + TWriter::FinishBound);
  // Characters of a line, bytes of the byte form: both writers take a char buffer.
  char* Sink = reinterpret_cast<char*>(Buffers.Out.data());
  for (uint64_t Done = 0; Done < TextLength;) {
    // Never asks for more than the announced length, so bytes after it stay unread. A text of
    // 150000 bytes is requested as 65536, 65536 and 18928 when each read is full.
    const size_t Want =
        TextLength - Done < kChunk ? static_cast<size_t>(TextLength - Done) : kChunk;
    const size_t Got = In.Read(Buffers.In.data(), Want);
    // The writer was given TextLength when it was constructed, so an input that ends early cannot
    // be closed as a valid form and raises instead.
    if (Got == 0) throw norvane::EReadError("Stream read error");
    Out.Write(Buffers.Out.data(), W.Update(Buffers.In.data(), Got, Sink));
    // Counts what came, not what was wanted: a short read only makes the next request cover the
    // remainder.
    Done += Got;
  }
  Out.Write(Buffers.Out.data(), W.Finish(Sink));
}

int Encipher(TIo& In, uint64_t TextLength, TIo& Out, int Form, int Mode, const uint8_t* Iv,
             const void* Key, size_t KeyLen) {
  // K must stay alive until the writer has been constructed from K.Get(); here it lives until the
  // function returns.
  TSecretKey K(Key, KeyLen);
  // Iv is read only for a chained mode and may be NULL otherwise, in which case the writer gets a
  // zero block. CheckWriterArguments has already refused a chained mode without an IV.
  const norvane::TDataBlock Vector =
      norvane::IsChainedMode(Mode) ? norvane::LoadDataBlock(Iv) : norvane::TDataBlock{};
  const auto M = static_cast<norvane::TCipherMode>(Mode);
  if (Form == NV_FORM_LINE) {
    norvane::TLineWriter W(K.Get(), M, Vector, TextLength);
    EncipherWith(W, In, TextLength, Out);
  } else {
    norvane::TByteFormWriter W(K.Get(), M, Vector, TextLength);
    EncipherWith(W, In, TextLength, Out);
  }
  return NV_OK;
}

void SetInputSize(norvane::TByteFormReader& R, TIo& In, size_t FirstCount) {
  // The size checks then run right after the header, before any text goes out.
  const int64_t Rest = In.Remaining();
  if (Rest >= 0) R.SetInputSize(static_cast<uint64_t>(Rest) + FirstCount);
}
// Only the byte form reader takes an input size. This empty overload lets DecipherWith make the
// same call for either reader.
void SetInputSize(norvane::TLineReader&, TIo&, size_t) {}

// The key check of a text whose fill does (or does not) confirm the key.
int KeyCheckOf(bool FillChecksKey) {
  // The weaker of the two confirmations; Decipher replaces it with NV_KEY_CHECKED_DIGEST once an
  // expected SHA-1 has matched.
  return FillChecksKey ? NV_KEY_CHECKED_FILL : NV_KEY_UNCHECKED;
}

// Deciphers an input that can be read only once, in order. First holds the bytes Decipher already
// took to guess the form; they are gone from In and must be fed before anything else.
template <class TReader>
int DecipherWith(TReader& R, TIo& In, TIo& Out, const uint8_t* First, size_t FirstCount) {
  SetInputSize(R, In, FirstCount);
  // Only Out is wiped, since it receives the text; Chunk holds the enciphered input and is kept
  // apart. In stays empty, which the destructor allows for.
  TChunks Buffers(0, TReader::UpdateBound(kChunk));
  std::vector<uint8_t> Chunk(kChunk);
  // The source cannot seek: a chained mode's IV, behind the data, cannot be read before it.
  auto Feed = [&](const uint8_t* p, size_t n) {
    Out.Write(Buffers.Out.data(),
              R.Update(reinterpret_cast<const char*>(p), n, Buffers.Out.data()));
    // Tested after every piece because the mode is known only once the header has been read, and
    // the header may be completed by any piece.
    if (R.NeedsIv()) {
      throw norvane::EFormatError(norvane::feSequence,
                                  "the source cannot seek, and the IV of a chained mode lies "
                                  "behind the data: give a source that can seek");
    }
  };
  Feed(First, FirstCount);
  for (;;) {
    const size_t Got = In.Read(Chunk.data(), Chunk.size());
    if (Got == 0) break;
    Feed(Chunk.data(), Got);
  }
  // Must come before FillChecksKey: the end of the data is judged here, and a refused input
  // raises, so no key check is reported for it.
  R.Finish();
  return KeyCheckOf(R.FillChecksKey());
}

// Deciphers In to Out; Expect (20 bytes or NULL) is the text's SHA-1 that the caller
// knows. Returns NV_OK with *KeyCheck set (when not NULL), or NV_E_DIGEST_MISMATCH.
int Decipher(TIo& In, TIo& Out, const void* Key, size_t KeyLen, const uint8_t* Expect,
             int* KeyCheck) {
  // Chooses between two routes: DecodeForm for an input that can seek, otherwise a probe followed
  // by the matching reader. Both write to Sink, so the digest is taken the same way on either.
  TSecretKey K(Key, KeyLen);
  std::optional<TDigestIo> Digest;
  // Hashing is set up only when there is a digest to compare with; otherwise the text goes
  // straight to Out.
  if (Expect != nullptr) Digest.emplace(Out);
  TIo& Sink = Digest ? static_cast<TIo&>(*Digest) : Out;
  int Check = NV_KEY_UNCHECKED;
  int64_t Start = 0, End = 0;
  // An input that can seek goes through the library's whole-input driver; one that cannot is
  // read once, in order (no IV for a chained mode then).
  const bool Seekable = In.Span(Start, End);
  uint8_t First[norvane::FormProbeSize];
  size_t Count = 0;
  // Repeats until the probe is full or the input ends, so that a source giving a few bytes at a
  // time does not cause the form to be guessed from too little. An empty input leaves Count at 0.
  while (!Seekable && Count < sizeof First) {
    const size_t Got = In.Read(First + Count, sizeof First - Count);
    if (Got == 0) break;
    Count += Got;
  }
  if (Seekable) {
    TIoSource Source(In, Start, End);
    TIoSink Text(Sink);
    norvane::TFormHeader Header;
    norvane::DecodeForm(K.Get(), Source, Text, &Header);
    // The header outlives the driver call, so the fill's result can be read here after the whole
    // input has been accepted.
    Check = KeyCheckOf(Header.FillChecksKey);
  } else {
    // A byte order mark before a line is skipped, as the driver skips it.
    size_t Start = 0;
    switch (norvane::GuessInputForm(First, Count, Start)) {
      case norvane::fgByteForm: {
        norvane::TByteFormReader R(K.Get());
        Check = DecipherWith(R, In, Sink, First, Count);
        break;
      }
      case norvane::fgLine: {
        norvane::TLineReader R(K.Get());
        // Start is the length of the mark to leave out. With 64 bytes probed and Start 3, the
        // reader gets the 61 bytes that follow. The byte form above is fed from First itself.
        Check = DecipherWith(R, In, Sink, First + Start, Count - Start);
        break;
      }
      default:
        norvane::RaiseUnknownForm();
    }
  }
  if (Digest) {
    uint8_t Got[NV_SHA1_DIGEST_SIZE];
    Digest->Hash.Final(Got);
    // All the text has reached Out by now, so a mismatch can only change the result.
    // nv_decrypt_file_checked then returns without Commit, while a callback sink has already
    // received the text.
    const bool Same = std::memcmp(Got, Expect, sizeof Got) == 0;
    norvane::detail::SecureWipe(Got, sizeof Got, 0);
    if (!Same) return Fail(NV_E_DIGEST_MISMATCH, "The text's SHA-1 is not the one expected");
    Check = NV_KEY_CHECKED_DIGEST;
  }
  // Reached only on success, so on a failure the caller's variable keeps the value set before this
  // call.
  if (KeyCheck != nullptr) *KeyCheck = Check;
  return NV_OK;
}

// Only the callback for the direction in use is required. A NULL seek is accepted for an input:
// Span then reports false and the input is read in order.
bool CallbacksOk(const nv_stream_callbacks* S, bool Reading) {
  return S != nullptr && (Reading ? S->read != nullptr : S->write != nullptr);
}

// Shared by nv_writer_create and the enciphering calls. The mode is checked before the IV because
// whether an IV is needed depends on it, and a NULL IV for a chained mode must not get as far as
// LoadDataBlock.
int CheckWriterArguments(int Form, int Mode, const uint8_t* Iv, const void* Key, size_t KeyLen) {
  if (!FormOk(Form)) return InvalidArgument("Unknown form");
  if (!norvane::IsKnownMode(Mode)) return InvalidArgument("Unknown cipher mode");
  if (norvane::IsChainedMode(Mode) && Iv == nullptr) {
    return InvalidArgument("A chained mode needs an IV");
  }
  if (!KeyOk(Key, KeyLen)) return InvalidArgument("A required argument is NULL");
  return NV_OK;
}

int TooLong(int Form) {
  return Fail(NV_E_FORMAT_TOO_LONG,
              norvane::detail::TooLargeMessage(Form == NV_FORM_LINE ? norvane::fkLine
                                                                    : norvane::fkByteForm));
}

}  // namespace

extern "C" {

int NV_CALL nv_mode_is_chained(int mode) {
  // Callers must tell three results apart: 1, 0, and the error status for an unknown mode.
  if (!norvane::IsKnownMode(mode)) return InvalidArgument("Unknown cipher mode");
  return norvane::IsChainedMode(mode) ? 1 : 0;
}

const char* NV_CALL nv_mode_name(int mode) {
  return norvane::ModeName(mode);
}

int NV_CALL nv_mode_from_name(const char* name, int* mode) {
  if (name == nullptr || mode == nullptr) return InvalidArgument("A required argument is NULL");
  norvane::TCipherMode Found = norvane::cmECB;
  // Found is copied out only after a match, so an unknown name leaves the caller's mode unchanged.
  if (!norvane::ModeFromName(name, Found)) return InvalidArgument("Unknown cipher mode name");
  *mode = Found;
  return NV_OK;
}

int NV_CALL nv_guess_form(const void* first, size_t count) {
  if (first == nullptr && count != 0) return InvalidArgument("A required argument is NULL");
  size_t start = 0;
  // The form is judged after a byte order mark, but start is not passed on: the result does not
  // tell the caller how many bytes the mark takes.
  switch (norvane::GuessInputForm(first, count, start)) {
    case norvane::fgByteForm:
      return NV_FORM_BYTES;
    case norvane::fgLine:
      return NV_FORM_LINE;
    default:
      // RaiseUnknownForm reports by exception, which must not cross the C interface, so Guard
      // turns it into a status here.
      return Guard([]() -> int { norvane::RaiseUnknownForm(); });
  }
}

int NV_CALL nv_codec_size(int form, int mode, uint64_t text_len, uint64_t* size) {
  if (size == nullptr) return InvalidArgument("A required argument is NULL");
  if (!FormOk(form)) return InvalidArgument("Unknown form");
  if (!norvane::IsKnownMode(mode)) return InvalidArgument("Unknown cipher mode");
  const auto Form = form == NV_FORM_LINE ? norvane::fkLine : norvane::fkByteForm;
  // A false result means that no form can hold a text of this length in the given mode, and it
  // becomes NV_E_FORMAT_TOO_LONG.
  if (!norvane::FormSize(Form, mode, text_len, *size)) return TooLong(form);
  return NV_OK;
}

int NV_CALL nv_codec_bound(int form, int what, size_t piece_len, size_t* bound) {
  if (bound == nullptr) return InvalidArgument("A required argument is NULL");
  if (!FormOk(form)) return InvalidArgument("Unknown form");
  const size_t Value = Bound(form, what, piece_len);
  if (Value == 0) return InvalidArgument("Unknown call or a piece too large");
  *bound = Value;
  return NV_OK;
}

int NV_CALL nv_writer_create(nv_writer** out, int form, int mode, const uint8_t* iv,
                             const void* key, size_t key_len, uint64_t text_len) {
  if (out == nullptr) return InvalidArgument("A required argument is NULL");
  *out = nullptr;
  // Runs after the handle pointer was cleared, so every later failure leaves the caller with NULL,
  // which nv_writer_destroy accepts.
  const int Checked = CheckWriterArguments(form, mode, iv, key, key_len);
  if (Checked != NV_OK) return Checked;
  return Guard([&] {
    TSecretKey Key(key, key_len);
    // The unique_ptr owns the handle until release, so a codec constructor that raises frees it
    // and the caller's pointer stays NULL.
    auto W = std::make_unique<nv_writer>();
    const norvane::TDataBlock Iv =
        norvane::IsChainedMode(mode) ? norvane::LoadDataBlock(iv) : norvane::TDataBlock{};
    const auto M = static_cast<norvane::TCipherMode>(mode);
    if (form == NV_FORM_LINE) {
      W->Line.emplace(Key.Get(), M, Iv, text_len);
    } else {
      W->Bytes.emplace(Key.Get(), M, Iv, text_len);
    }
    *out = W.release();
    return NV_OK;
  });
}

int NV_CALL nv_writer_destroy(nv_writer* writer) {
  // Deleting NULL does nothing, so a handle that was never created may be passed.
  delete writer;
  return NV_OK;
}

int NV_CALL nv_writer_update(nv_writer* writer, const void* text, size_t text_len, void* out,
                             size_t out_size, size_t* out_len) {
  if (writer == nullptr || out_len == nullptr || (text == nullptr && text_len != 0) ||
      out == nullptr)
    return InvalidArgument("A required argument is NULL");
  const size_t Need =
      Bound(writer->Line ? NV_FORM_LINE : NV_FORM_BYTES, NV_CODEC_WRITER_UPDATE, text_len);
  if (Need == 0) return InvalidArgument("The piece is too large");
  // Compares with the upper bound for this piece, not the exact output, so a buffer that would
  // just have sufficed may be refused. The needed size goes to out_len and the writer has taken
  // nothing yet, so the same piece can be offered again.
  if (out_size < Need) {
    *out_len = Need;
    return Fail(NV_E_BUFFER_TOO_SMALL, "The output buffer is too small");
  }
  return OnHandle(writer, [&] {
    *out_len = writer->Line ? writer->Line->Update(text, text_len, static_cast<char*>(out))
                            : writer->Bytes->Update(text, text_len, out);
    return NV_OK;
  });
}

int NV_CALL nv_writer_finish(nv_writer* writer, void* out, size_t out_size, size_t* out_len) {
  if (writer == nullptr || out_len == nullptr || out == nullptr)
    return InvalidArgument("A required argument is NULL");
  const size_t Need = Bound(writer->Line ? NV_FORM_LINE : NV_FORM_BYTES, NV_CODEC_WRITER_FINISH, 0);
  // Tested before the writer is touched, so Finish has not run and can be called again with a
  // larger buffer.
  if (out_size < Need) {
    *out_len = Need;
    return Fail(NV_E_BUFFER_TOO_SMALL, "The output buffer is too small");
  }
  return OnHandle(writer, [&] {
    *out_len =
        writer->Line ? writer->Line->Finish(static_cast<char*>(out)) : writer->Bytes->Finish(out);
    return NV_OK;
  });
}

int NV_CALL nv_reader_create(nv_reader** out, int form, const void* key, size_t key_len) {
  if (out == nullptr) return InvalidArgument("A required argument is NULL");
  *out = nullptr;
  if (!FormOk(form)) return InvalidArgument("Unknown form");
  if (!KeyOk(key, key_len)) return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    TSecretKey Key(key, key_len);
    auto R = std::make_unique<nv_reader>();
    // A reader is created for a form the caller already knows, for example from nv_guess_form; the
    // input itself is not examined here.
    if (form == NV_FORM_LINE) {
      R->Line.emplace(Key.Get());
    } else {
      R->Bytes.emplace(Key.Get());
    }
    *out = R.release();
    return NV_OK;
  });
}

int NV_CALL nv_reader_destroy(nv_reader* reader) {
  delete reader;
  return NV_OK;
}

int NV_CALL nv_reader_set_input_size(nv_reader* reader, uint64_t size) {
  if (reader == nullptr) return InvalidArgument("A required argument is NULL");
  if (!reader->Bytes) return InvalidArgument("Only a byte form reader takes the input's size");
  // The size is used with the header, so it has to come before the first update that completes it.
  // A late call is refused without spending the handle.
  if (reader->Bytes->HeaderRead()) return InvalidArgument("The header has been read already");
  return OnHandle(reader, [&] {
    reader->Bytes->SetInputSize(size);
    return NV_OK;
  });
}

int NV_CALL nv_reader_update(nv_reader* reader, const void* in, size_t in_len, void* out,
                             size_t out_size, size_t* out_len) {
  if (reader == nullptr || out_len == nullptr || (in == nullptr && in_len != 0) || out == nullptr)
    return InvalidArgument("A required argument is NULL");
  const size_t Need =
      Bound(reader->Line ? NV_FORM_LINE : NV_FORM_BYTES, NV_CODEC_READER_UPDATE, in_len);
  if (Need == 0) return InvalidArgument("The piece is too large");
  if (out_size < Need) {
    *out_len = Need;
    return Fail(NV_E_BUFFER_TOO_SMALL, "The output buffer is too small");
  }
  return OnHandle(reader, [&] {
    *out_len = reader->Line ? reader->Line->Update(static_cast<const char*>(in), in_len, out)
                            : reader->Bytes->Update(in, in_len, out);
    return NV_OK;
  });
}

int NV_CALL nv_reader_header(const nv_reader* reader, int* ready, int* mode, int64_t* text_len,
                             int* needs_iv, uint64_t* iv_offset) {
  if (reader == nullptr || ready == nullptr) return InvalidArgument("A required argument is NULL");
  const bool Read = reader->Line ? reader->Line->HeaderRead() : reader->Bytes->HeaderRead();
  *ready = Read ? 1 : 0;
  // Until the header is complete only ready is written; the other outputs keep their old values
  // and must not be read.
  if (!Read) return NV_OK;
  if (mode != nullptr) *mode = reader->Line ? reader->Line->Mode() : reader->Bytes->Mode();
  if (text_len != nullptr) {
    *text_len = reader->Line ? reader->Line->TextLength() : reader->Bytes->TextLength();
  }
  if (needs_iv != nullptr) {
    *needs_iv = (reader->Line ? reader->Line->NeedsIv() : reader->Bytes->NeedsIv()) ? 1 : 0;
  }
  // A line has no offset to report and gives 0, so the value means something only for the byte
  // form.
  if (iv_offset != nullptr) *iv_offset = reader->Line ? 0 : reader->Bytes->IvOffset();
  return NV_OK;
}

int NV_CALL nv_reader_set_iv(nv_reader* reader, const uint8_t iv[8]) {
  if (reader == nullptr || iv == nullptr) return InvalidArgument("A required argument is NULL");
  // An IV that the codec refuses, or one given at the wrong moment, spends the reader like any
  // other failure inside OnHandle.
  return OnHandle(reader, [&] {
    if (reader->Line) {
      reader->Line->SetInitVect(iv);
    } else {
      reader->Bytes->SetInitVect(iv);
    }
    return NV_OK;
  });
}

int NV_CALL nv_reader_set_tail(nv_reader* reader, const void* tail, size_t tail_len) {
  // Hands over the end of the input ahead of time, before the update calls; the bytes are still
  // part of the input and are passed to those calls as well.
  if (reader == nullptr || (tail == nullptr && tail_len != 0))
    return InvalidArgument("A required argument is NULL");
  return OnHandle(reader, [&] {
    if (reader->Line) {
      reader->Line->SetTail(static_cast<const char*>(tail), tail_len);
    } else {
      reader->Bytes->SetTail(tail, tail_len);
    }
    return NV_OK;
  });
}

int NV_CALL nv_reader_finish(nv_reader* reader) {
  if (reader == nullptr) return InvalidArgument("A required argument is NULL");
  return OnHandle(reader, [&] {
    if (reader->Line) {
      reader->Line->Finish();
    } else {
      reader->Bytes->Finish();
    }
    reader->Finished = true;
    return NV_OK;
  });
}

int NV_CALL nv_reader_key_check(const nv_reader* reader, int* key_check) {
  if (reader == nullptr || key_check == nullptr)
    return InvalidArgument("A required argument is NULL");
  // The fill lies at the end of the data, so an answer given earlier would rest on input that has
  // not been judged yet.
  if (!reader->Finished) {
    return Fail(NV_E_FORMAT_SEQUENCE, "The reader has not finished the input successfully");
  }
  *key_check =
      KeyCheckOf(reader->Line ? reader->Line->FillChecksKey() : reader->Bytes->FillChecksKey());
  return NV_OK;
}

int NV_CALL nv_encrypt_stream(const nv_stream_callbacks* in, uint64_t text_len,
                              const nv_stream_callbacks* out, int form, int mode, const uint8_t* iv,
                              const void* key, size_t key_len) {
  if (!CallbacksOk(in, true) || !CallbacksOk(out, false))
    return InvalidArgument("A required argument is NULL");
  // All arguments are settled before the first callback runs, so a refused call leaves both of the
  // caller's streams untouched.
  const int Checked = CheckWriterArguments(form, mode, iv, key, key_len);
  if (Checked != NV_OK) return Checked;
  return Guard([&] {
    TCallbackIo Source(*in), Target(*out);
    return Encipher(Source, text_len, Target, form, mode, iv, key, key_len);
  });
}

int NV_CALL nv_decrypt_stream_checked(const nv_stream_callbacks* in, const nv_stream_callbacks* out,
                                      const void* key, size_t key_len, const uint8_t* expect_sha1,
                                      int* key_check) {
  // Set before any check, so each failing path leaves the caller with "unchecked" rather than an
  // old value.
  if (key_check != nullptr) *key_check = NV_KEY_UNCHECKED;
  if (!CallbacksOk(in, true) || !CallbacksOk(out, false) || !KeyOk(key, key_len))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    TCallbackIo Source(*in), Target(*out);
    return Decipher(Source, Target, key, key_len, expect_sha1, key_check);
  });
}

int NV_CALL nv_decrypt_stream(const nv_stream_callbacks* in, const nv_stream_callbacks* out,
                              const void* key, size_t key_len) {
  return nv_decrypt_stream_checked(in, out, key, key_len, nullptr, nullptr);
}

}  // extern "C"

namespace {

// The target must not be the source: creating it would empty the source first.
bool SameFile(const char* Source, const char* Target) {
  // Compares the files themselves rather than the path texts, so a link to the source is
  // recognised. A target that does not exist yet sets Error and counts as a different file.
  std::error_code Error;
  return std::filesystem::equivalent(Source, Target, Error) && !Error;
}

}  // namespace

extern "C" {

int NV_CALL nv_encrypt_file(const char* source, const char* target, int form, int mode,
                            const uint8_t* iv, const void* key, size_t key_len) {
  if (source == nullptr || target == nullptr) return InvalidArgument("A required argument is NULL");
  const int Checked = CheckWriterArguments(form, mode, iv, key, key_len);
  if (Checked != NV_OK) return Checked;
  return Guard([&] {
    norvane::capi::CheckSourceFile(source);
    norvane::TFileStream In(source, norvane::fmOpenRead);
    if (SameFile(source, target)) return InvalidArgument("The target is the source");
    const uint64_t Length = static_cast<uint64_t>(In.Size());
    uint64_t Size = 0;
    // Size itself is not used further; the call serves to refuse a text that is too long before a
    // target exists.
    if (!norvane::FormSize(form == NV_FORM_LINE ? norvane::fkLine : norvane::fkByteForm, mode,
                           Length, Size))
      return TooLong(form);
    // The writer checks the key and the IV before the target is created.
    norvane::capi::TFileTarget Out(target);
    TFileIo Source(In);
    TTargetIo Target(Out);
    const int Status = Encipher(Source, Length, Target, form, mode, iv, key, key_len);
    // Any failure, whether a status or an exception, leaves the lambda without Commit.
    if (Status == NV_OK) Out.Commit();
    return Status;
  });
}

int NV_CALL nv_decrypt_file_checked(const char* source, const char* target, const void* key,
                                    size_t key_len, const uint8_t* expect_sha1, int* key_check) {
  if (key_check != nullptr) *key_check = NV_KEY_UNCHECKED;
  if (source == nullptr || target == nullptr || !KeyOk(key, key_len))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    norvane::capi::CheckSourceFile(source);
    norvane::TFileStream In(source, norvane::fmOpenRead);
    if (SameFile(source, target)) return InvalidArgument("The target is the source");
    // The target is created at the first text the reader gives out, after the key, the
    // header and the size have passed; it is put in place after the fill and the digest.
    norvane::capi::TFileTarget Out(target);
    TFileIo Source(In);
    TTargetIo Target(Out);
    // The result is held in a local until Commit has succeeded; if Commit raises, the caller's
    // key_check still says unchecked.
    int Check = NV_KEY_UNCHECKED;
    const int Status = Decipher(Source, Target, key, key_len, expect_sha1, &Check);
    if (Status != NV_OK) return Status;
    Out.Commit();
    if (key_check != nullptr) *key_check = Check;
    return NV_OK;
  });
}

int NV_CALL nv_decrypt_file(const char* source, const char* target, const void* key,
                            size_t key_len) {
  return nv_decrypt_file_checked(source, target, key, key_len, nullptr, nullptr);
}

}  // extern "C"
