#include "norvane/frontend/zavidiz_cipher.h"

#include <cstring>
#include <exception>
#include <type_traits>
#include <typeinfo>

#include "norvane/core/vesk_wide.h"
#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/memory_stream.h"
#include "norvane/host/secure_wipe.h"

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

// Blocks per run of CBC and CFB deciphering, whose scratch lives on the stack: four groups
// of the cipher's vector runs (and a multiple of its eight scalar lanes).
constexpr size_t kRunBlocks = 4 * detail::WideGroupBlocks;

void XorBytes(uint8_t* Out, const uint8_t* A, const uint8_t* B, size_t Count) {
  for (size_t i = 0; i < Count; ++i) Out[i] = static_cast<uint8_t>(A[i] ^ B[i]);
}

}  // namespace

struct TZavidizCipher::TModeRuns {
  // One block of mode M: the result block for input In, with feedback register F.
  template <TCipherMode M, bool Enciphering>
  static TDataBlock Step(TZavidizCipher& Z, TDataBlock& F, const TDataBlock& In) {
    if constexpr (M == cmECB) {
      return Enciphering ? Z.Encipher(In) : Z.Decipher(In);
    } else if constexpr (M == cmCBC) {
      if constexpr (Enciphering) {
        F = Z.Encipher(XorData(In, F));
        return F;
      } else {
        const TDataBlock Out = XorData(Z.Decipher(In), F);
        F = In;
        return Out;
      }
    } else if constexpr (M == cmCFB) {
      const TDataBlock Out = XorData(In, Z.Encipher(F));
      F = Enciphering ? Out : In;
      return Out;
    } else {
      static_assert(M == cmOFB);
      F = Z.Encipher(F);
      return XorData(In, F);
    }
  }

  // Count blocks at p, in place, with feedback F carried in and out. The result is the one
  // of Step applied block by block in data order. ECB both ways, CBC deciphering and CFB
  // deciphering have blocks whose cipher operations do not depend on each other, and run
  // them through the multi-block entry points; the other modes are serial.
  template <TCipherMode M, bool Enciphering>
  static void Blocks(TZavidizCipher& Z, uint8_t* p, size_t Count, TDataBlock& F) {
    if constexpr (M == cmECB) {
      if (Enciphering) {
        Z.EncipherBlocks(p, p, Count);
      } else {
        Z.DecipherBlocks(p, p, Count);
      }
    } else if constexpr (M == cmCBC && !Enciphering) {
      // P[i] = D(C[i]) ^ C[i - 1], with C[-1] = F: decipher a run into the scratch, then xor
      // from the last block back, while the earlier ciphertext is still in place.
      uint8_t Run[8 * kRunBlocks];
      const size_t Used = 8 * (Count < kRunBlocks ? Count : kRunBlocks);
      while (Count > 0) {
        const size_t k = Count < kRunBlocks ? Count : kRunBlocks;
        Z.DecipherBlocks(p, Run, k);
        const TDataBlock Last = LoadDataBlock(p + 8 * (k - 1));
        for (size_t i = k - 1; i > 0; --i) XorBytes(p + 8 * i, Run + 8 * i, p + 8 * (i - 1), 8);
        uint8_t Prev[8];
        StoreDataBlock(F, Prev);
        XorBytes(p, Run, Prev, 8);
        F = Last;
        p += 8 * k;
        Count -= k;
      }
      // The scratch held plain text or key stream.
      detail::SecureWipe(Run, Used, 0);
    } else if constexpr (M == cmCFB && !Enciphering) {
      // P[i] = C[i] ^ E(C[i - 1]), with C[-1] = F: encipher the ciphertext shifted by one
      // block, then xor.
      uint8_t Run[8 * kRunBlocks];
      const size_t Used = 8 * (Count < kRunBlocks ? Count : kRunBlocks);
      while (Count > 0) {
        const size_t k = Count < kRunBlocks ? Count : kRunBlocks;
        StoreDataBlock(F, Run);
        std::memcpy(Run + 8, p, 8 * (k - 1));
        F = LoadDataBlock(p + 8 * (k - 1));
        Z.EncipherBlocks(Run, Run, k);
        XorBytes(p, p, Run, 8 * k);
        p += 8 * k;
        Count -= k;
      }
      // The scratch held plain text or key stream.
      detail::SecureWipe(Run, Used, 0);
    } else {
      for (size_t i = 0; i < Count; ++i, p += 8) {
        StoreDataBlock(Step<M, Enciphering>(Z, F, LoadDataBlock(p)), p);
      }
    }
  }

  // One block of a stream: read 8 bytes, step back, write the result over them.
  template <TCipherMode M, bool Enciphering>
  static void StreamStep(TZavidizCipher& Z, TStream& Stream, TDataBlock& F) {
    uint8_t Bytes[8];
    // Read and Write directly (what ReadBuffer and WriteBuffer do, one call less per block).
    if (Stream.Read(Bytes, 8) != 8) throw EReadError("Stream read error");
    StoreDataBlock(Step<M, Enciphering>(Z, F, LoadDataBlock(Bytes)), Bytes);
    Stream.Seek(-8, soCurrent);
    if (Stream.Write(Bytes, 8) != 8) throw EWriteError("Stream write error");
  }

  // Count blocks from the stream's position, in place, with a fixed amount of memory. Any
  // stream is processed block by block: read 8 bytes, step back, write 8, each result
  // written before the next block is read, so a stream of the caller's that counts calls
  // or fails on one of them sees exactly that sequence. The library's own streams, whose
  // steps are known, are rewritten where their bytes lie, with the same outcome:
  // - a TMemoryStream holds its bytes in memory, and reading and overwriting them cannot
  //   fail, so the blocks are processed in its memory and the position moved past them;
  // - a TFileStream serves reads and overwrites inside its buffer without a system call
  //   and without a failure, so the whole blocks there are processed in the buffer and
  //   marked as written; a block that its buffer does not hold whole takes the ordinary
  //   step, which loads, flushes and fails exactly where it always did.
  // The cipher itself raises nothing, so a run in place is done whole or not at all. Only
  // the exact types qualify: a class derived from them may override any step.
  template <TCipherMode M, bool Enciphering>
  static void Stream(TZavidizCipher& Z, TStream& Stream, int64_t Count, TDataBlock& F) {
    const std::type_info& Type = typeid(Stream);
    if (Type == typeid(TMemoryStream)) {
      auto& m = static_cast<TMemoryStream&>(Stream);
      const int64_t Start = m.Position();
      Blocks<M, Enciphering>(Z, static_cast<uint8_t*>(m.Memory()) + Start,
                             static_cast<size_t>(Count), F);
      m.SetPosition(Start + 8 * Count);
      return;
    }
    if (Type == typeid(TFileStream)) {
      auto& f = static_cast<TFileStream&>(Stream);
      while (Count > 0) {
        const detail::TBufferedBytes Here = detail::BufferedAtPosition(f);
        const int64_t k = Here.Count / 8 < Count ? Here.Count / 8 : Count;
        if (k > 0) {
          Blocks<M, Enciphering>(Z, Here.Data, static_cast<size_t>(k), F);
          detail::RewrittenInPlace(f, static_cast<int32_t>(8 * k));
          Count -= k;
        } else {
          StreamStep<M, Enciphering>(Z, Stream, F);
          --Count;
        }
      }
      return;
    }
    for (; Count > 0; --Count) StreamStep<M, Enciphering>(Z, Stream, F);
  }
};

namespace {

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
        TDataBlock F{};
        TModeRuns::Blocks<M, true>(*this, p, static_cast<size_t>(n), F);
      } else {
        CheckInitVect();
        TDataBlock F = InitVect;
        TModeRuns::Blocks<M, true>(*this, p, static_cast<size_t>(n - 1), F);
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
        TDataBlock F{};
        TModeRuns::Blocks<M, false>(*this, p, static_cast<size_t>(n), F);
      } else {
        // The IV comes from the data's last block, which stays as it is.
        TDataBlock F = LoadDataBlock(p + 8 * (n - 1));
        TModeRuns::Blocks<M, false>(*this, p, static_cast<size_t>(n - 1), F);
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
      TDataBlock F{};
      TModeRuns::Stream<M, true>(*this, Stream, n, F);
    } else {
      CheckInitVect();
      TDataBlock F = InitVect;
      TModeRuns::Stream<M, true>(*this, Stream, n, F);
      uint8_t Iv[8];
      StoreDataBlock(InitVect, Iv);
      Stream.WriteBuffer(Iv, 8);
    }
  });
  return crOK;
}

size_t TZavidizCipher::CipherInMemory(uint8_t* Data, size_t Count, const std::string& Key) {
  // CipherStream's steps for a stream that holds the bytes in memory (its size checks
  // pass for Count); the stream's path over its memory is the same run.
  SetStringKey(Key);
  size_t Size = Count;
  DispatchMode(CipherMode, [&]<TCipherMode M>(ModeTag<M>) {
    if constexpr (M == cmECB) {
      TDataBlock F{};
      TModeRuns::Blocks<M, true>(*this, Data, Count / 8, F);
    } else {
      CheckInitVect();
      TDataBlock F = InitVect;
      TModeRuns::Blocks<M, true>(*this, Data, Count / 8, F);
      StoreDataBlock(InitVect, Data + Count);
      Size += 8;
    }
  });
  return Size;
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
        TDataBlock F{};
        TModeRuns::Stream<M, false>(*this, Stream, n, F);
      } else {
        // Take the IV from the end and cut it off, then decipher what is left.
        const int64_t End = Start + Length - 8;
        uint8_t Iv[8];
        Stream.SetPosition(End);
        Stream.ReadBuffer(Iv, 8);
        Stream.SetSize(End);
        Stream.SetPosition(Start);
        TDataBlock F = LoadDataBlock(Iv);
        TModeRuns::Stream<M, false>(*this, Stream, n - 1, F);
      }
    });
  } catch (const std::exception&) {
    return crFailure;
  }
  return crOK;
}

}  // namespace norvane
