#include "norvane/frontend/zavidiz_cipher.h"

#include <exception>
#include <type_traits>

#include "norvane/host/exception.h"

namespace norvane {

namespace {

template <TCipherMode M>
using ModeTag = std::integral_constant<TCipherMode, M>;

// Calls Fn with the tag of Mode and returns true, or returns false for a value outside the
// four modes. The mode is fixed once per call so that the block loops carry no switch.
template <class Fn>
bool DispatchMode(TCipherMode Mode, Fn&& F) {
  switch (Mode) {
    case cmOFB:
      F(ModeTag<cmOFB>{});
      return true;
    case cmECB:
      F(ModeTag<cmECB>{});
      return true;
    case cmCFB:
      F(ModeTag<cmCFB>{});
      return true;
    case cmCBC:
      F(ModeTag<cmCBC>{});
      return true;
  }
  return false;
}

// One block of mode M: the result block for input In, with feedback register F.
template <TCipherMode M, bool Enciphering>
inline TDataBlock Step(TVeskCipher& V, TDataBlock& F, const TDataBlock& In) {
  if constexpr (M == cmECB) {
    return Enciphering ? V.Encipher(In) : V.Decipher(In);
  } else if constexpr (M == cmCBC) {
    if constexpr (Enciphering) {
      F = V.Encipher(XorData(In, F));
      return F;
    } else {
      const TDataBlock Out = XorData(V.Decipher(In), F);
      F = In;
      return Out;
    }
  } else if constexpr (M == cmCFB) {
    const TDataBlock Out = XorData(In, V.Encipher(F));
    F = Enciphering ? Out : In;
    return Out;
  } else {
    static_assert(M == cmOFB);
    F = V.Encipher(F);
    return XorData(In, F);
  }
}

template <TCipherMode M, bool Enciphering>
void RunBuffer(TVeskCipher& V, uint8_t* p, int32_t Blocks, TDataBlock F) {
  for (int32_t i = 0; i < Blocks; ++i, p += 8) {
    StoreDataBlock(Step<M, Enciphering>(V, F, LoadDataBlock(p)), p);
  }
}

// Read 8 bytes, step back, write the result over them: the stream is processed in place
// with a fixed amount of memory.
template <TCipherMode M, bool Enciphering>
void RunStream(TVeskCipher& V, TStream& Stream, int64_t Blocks, TDataBlock F) {
  uint8_t Bytes[8];
  for (int64_t i = 0; i < Blocks; ++i) {
    // Read and Write directly (what ReadBuffer and WriteBuffer do, one call less per block).
    if (Stream.Read(Bytes, 8) != 8) throw EReadError("Stream read error");
    StoreDataBlock(Step<M, Enciphering>(V, F, LoadDataBlock(Bytes)), Bytes);
    Stream.Seek(-8, soCurrent);
    if (Stream.Write(Bytes, 8) != 8) throw EWriteError("Stream write error");
  }
}

// The size checks that come before the key: nothing is touched when they fail.
TCipherResult CheckSize(int64_t Length) {
  if (Length < 8) return crMinSizeError;
  if (Length % 8 != 0) return crModSizeError;
  return crOK;
}

}  // namespace

TZavidizCipher::TZavidizCipher() = default;

bool TZavidizCipher::CheckInitVect() {
  if ((InitVect.Words[0] | InitVect.Words[1] | InitVect.Words[2] | InitVect.Words[3]) != 0) {
    return true;
  }
  throw Exception("You must set and Initialization Vector in this mode of operation.");
}

TCipherResult TZavidizCipher::CipherBuffer(void* Buffer, int32_t Count, const std::string& Key) {
  if (const TCipherResult r = CheckSize(Count); r != crOK) return r;
  SetStringKey(Key);
  uint8_t* p = static_cast<uint8_t*>(Buffer);
  const int32_t n = Count / 8;
  try {
    DispatchMode(CipherMode, [&]<TCipherMode M>(ModeTag<M>) {
      if constexpr (M == cmECB) {
        RunBuffer<M, true>(*this, p, n, TDataBlock{});
      } else {
        CheckInitVect();
        RunBuffer<M, true>(*this, p, n - 1, InitVect);
        // The last block is the IV's slot, whatever it held.
        StoreDataBlock(InitVect, p + 8 * (n - 1));
      }
    });
  } catch (const std::exception&) {
    return crFailure;
  }
  return crOK;
}

TCipherResult TZavidizCipher::DecipherBuffer(void* Buffer, int32_t Count, const std::string& Key) {
  if (const TCipherResult r = CheckSize(Count); r != crOK) return r;
  SetStringKey(Key);
  uint8_t* p = static_cast<uint8_t*>(Buffer);
  const int32_t n = Count / 8;
  try {
    DispatchMode(CipherMode, [&]<TCipherMode M>(ModeTag<M>) {
      if constexpr (M == cmECB) {
        RunBuffer<M, false>(*this, p, n, TDataBlock{});
      } else {
        // The IV comes from the data's last block, which stays as it is.
        RunBuffer<M, false>(*this, p, n - 1, LoadDataBlock(p + 8 * (n - 1)));
      }
    });
  } catch (const std::exception&) {
    return crFailure;
  }
  return crOK;
}

TCipherResult TZavidizCipher::CipherStream(TStream& Stream, const std::string& Key) {
  const int64_t Length = Stream.Size() - Stream.Position();
  if (const TCipherResult r = CheckSize(Length); r != crOK) return r;
  SetStringKey(Key);
  const int64_t n = Length / 8;
  DispatchMode(CipherMode, [&]<TCipherMode M>(ModeTag<M>) {
    if constexpr (M == cmECB) {
      RunStream<M, true>(*this, Stream, n, TDataBlock{});
    } else {
      CheckInitVect();
      RunStream<M, true>(*this, Stream, n, InitVect);
      uint8_t Iv[8];
      StoreDataBlock(InitVect, Iv);
      Stream.WriteBuffer(Iv, 8);
    }
  });
  return crOK;
}

TCipherResult TZavidizCipher::DecipherStream(TStream& Stream, const std::string& Key) {
  const int64_t Start = Stream.Position();
  const int64_t Length = Stream.Size() - Start;
  if (const TCipherResult r = CheckSize(Length); r != crOK) return r;
  SetStringKey(Key);
  const int64_t n = Length / 8;
  try {
    DispatchMode(CipherMode, [&]<TCipherMode M>(ModeTag<M>) {
      if constexpr (M == cmECB) {
        RunStream<M, false>(*this, Stream, n, TDataBlock{});
      } else {
        // Take the IV from the end and cut it off, then decipher what is left.
        const int64_t End = Start + Length - 8;
        uint8_t Iv[8];
        Stream.SetPosition(End);
        Stream.ReadBuffer(Iv, 8);
        Stream.SetSize(End);
        Stream.SetPosition(Start);
        RunStream<M, false>(*this, Stream, n - 1, LoadDataBlock(Iv));
      }
    });
  } catch (const std::exception&) {
    return crFailure;
  }
  return crOK;
}

}  // namespace norvane
