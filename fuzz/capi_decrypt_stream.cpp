// The C interface's whole-input decipher call, nv_decrypt_stream, on any input (a flags byte:
// bit 0 a source that cannot seek; a piece-size byte, the most that one read callback gives;
// a key-length byte, the key, then the input). From a source that can seek, its verdict is
// the codec's on the whole input at once: NV_OK with exactly the reader's text, or the
// NV_E_FORMAT_* code of the reader's EFormatError with its message (NV_E_EXCEPTION and the
// message for a key the reader refuses). From a source that cannot seek it may refuse more,
// but never accepts what the codec refuses nor gives another text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "norvane/capi/norvane_c.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_decoder.h"

using namespace norvane;
using namespace norvane::fuzz;

namespace {

struct TSource {
  const std::string* Data;
  size_t Pos = 0;
  size_t Piece = 1;
  bool CanSeek = true;
};

int32_t NV_CALL SourceRead(void* Context, void* Buffer, int32_t Count) {
  TSource& S = *static_cast<TSource*>(Context);
  const size_t Left = S.Data->size() - S.Pos;
  const size_t n = std::min({Left, S.Piece, static_cast<size_t>(Count)});
  std::memcpy(Buffer, S.Data->data() + S.Pos, n);
  S.Pos += n;
  return static_cast<int32_t>(n);
}

int64_t NV_CALL SourceSeek(void* Context, int64_t Offset, int32_t Origin) {
  TSource& S = *static_cast<TSource*>(Context);
  if (!S.CanSeek) return -1;
  const int64_t Base = Origin == 0   ? 0
                       : Origin == 1 ? static_cast<int64_t>(S.Pos)
                                     : static_cast<int64_t>(S.Data->size());
  const int64_t At = Base + Offset;
  if (At < 0 || At > static_cast<int64_t>(S.Data->size())) return -1;
  S.Pos = static_cast<size_t>(At);
  return At;
}

int64_t NV_CALL SourceSize(void* Context) {
  const TSource& S = *static_cast<TSource*>(Context);
  return S.CanSeek ? static_cast<int64_t>(S.Data->size()) : -1;
}

int32_t NV_CALL SinkWrite(void* Context, const void* Buffer, int32_t Count) {
  static_cast<std::string*>(Context)->append(static_cast<const char*>(Buffer),
                                             static_cast<size_t>(Count));
  return Count;
}

struct TVerdict {
  int Status = NV_OK;  // NV_OK, an NV_E_FORMAT_* code, or NV_E_EXCEPTION
  std::string Message;
  std::string Text;
};

// The codec's verdict on the whole input at once, in the C interface's terms.
template <class Reader>
TVerdict Codec(const std::string& Key, const std::string& In) {
  TVerdict V;
  try {
    Reader R(Key);
    R.SetTail(In.data(), In.size());
    std::vector<char> Out(Reader::UpdateBound(In.size()));
    V.Text.assign(Out.data(), R.Update(In.data(), In.size(), Out.data()));
    R.Finish();
  } catch (const EFormatError& E) {
    V.Status = NV_E_FORMAT_VERSION - static_cast<int>(E.Code());
    V.Message = E.Message();
    V.Text.clear();
  } catch (const Exception& E) {
    V.Status = NV_E_EXCEPTION;
    V.Message = E.Message();
    V.Text.clear();
  }
  return V;
}

// The form after a byte order mark before a line (GuessInputForm, the one policy on it).
TVerdict Expected(const std::string& Key, const std::string& Input) {
  const std::string In = Input.substr(MarkedStart(Input));
  switch (GuessForm(In.data(), std::min<size_t>(In.size(), 64))) {
    case fgByteForm:
      return Codec<TByteFormReader>(Key, In);
    case fgLine:
      return Codec<TLineReader>(Key, In);
    default: {
      TVerdict V;
      V.Status = NV_E_FORMAT_UNKNOWN;
      return V;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const bool CanSeek = !In.Flag();
  const size_t Piece = 1 + In.Byte() % 64;
  const std::string Key = In.ShortText(63);
  const std::string Input = In.Rest();

  TVerdict Want;
  if (Raises([&] { Want = Expected(Key, Input); })) return 0;  // the allocation cap

  TSource Source{&Input, 0, Piece, CanSeek};
  std::string Sink;
  const nv_stream_callbacks From{&Source, SourceRead, nullptr, SourceSeek, SourceSize, nullptr};
  const nv_stream_callbacks To{&Sink, nullptr, SinkWrite, nullptr, nullptr, nullptr};
  const int Status = nv_decrypt_stream(&From, &To, Key.data(), Key.size());
  if (Status == NV_E_NO_MEMORY) return 0;

  if (!CanSeek) {
    if (Status == NV_OK) FUZZ_CHECK(Want.Status == NV_OK && Sink == Want.Text);
    return 0;
  }
  FUZZ_CHECK(Status == Want.Status);
  if (Status == NV_OK) {
    FUZZ_CHECK(Sink == Want.Text);
  } else if (Status != NV_E_FORMAT_UNKNOWN) {
    std::string Message = Want.Message;  // a quoted zero byte reads as "?"
    std::replace(Message.begin(), Message.end(), '\0', '?');
    FUZZ_CHECK(Message == nv_last_error_message());
  }
  return 0;
}
