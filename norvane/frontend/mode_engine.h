// The one engine of the modes: a mode run in place over a span of bytes, the stream loop
// that feeds it windows of a stream's bytes (or single blocks read, stepped back over and
// written), and the enciphering and deciphering sequences that the buffer, stream and string
// operations share. Internal to the library; docs/cipher-modes.md describes the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "norvane/core/data_block.h"
#include "norvane/core/vesk_kernels.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"
#include "norvane/host/stream.h"
#include "norvane/host/stream_window.h"
#include "norvane/host/wipe_on_exit.h"
#include "norvane/host/xor_bytes.h"

namespace norvane {

struct TZavidizCipher::TModeEngine {
  template <TCipherMode M>
  using Tag = std::integral_constant<TCipherMode, M>;

  // Blocks per run of CBC and CFB deciphering, whose scratch lives on the stack: four groups
  // of the cipher's vector runs (and a multiple of its scalar lanes' eight and twelve).
  static constexpr size_t kRunBlocks = 4 * detail::WideGroupBlocks;

  // Calls F with the tag of Mode and returns true, or returns false for a value outside the
  // four modes. The mode is fixed once per call, so the block loops carry no switch.
  template <class Fn>
  static bool Dispatch(TCipherMode Mode, Fn&& F) {
    switch (Mode) {
      case cmOFB:
        F(Tag<cmOFB>{});
        return true;
      case cmECB:
        F(Tag<cmECB>{});
        return true;
      case cmCFB:
        F(Tag<cmCFB>{});
        return true;
      case cmCBC:
        F(Tag<cmCBC>{});
        return true;
    }
    return false;
  }

  // The serial step: CBC and CFB enciphering and OFB both ways, where each block needs the
  // cipher's result of the block before. Count blocks at p in place, feedback F in and out,
  // through the cipher's chained kernel, which keeps the chaining value in registers.
  template <TCipherMode M, bool Enciphering>
  static void Serial(TZavidizCipher& Z, uint8_t* p, size_t Count, TDataBlock& F) {
    static_assert(M == cmOFB || (Enciphering && (M == cmCBC || M == cmCFB)));
    constexpr TVeskCipher::TChaining Kind = M == cmCBC   ? TVeskCipher::chCBCEncipher
                                            : M == cmCFB ? TVeskCipher::chCFBEncipher
                                                         : TVeskCipher::chOFB;
    Z.EncipherChain(Kind, p, p, Count, F);
  }

  // Count blocks at p, in place, with feedback F carried in and out: the mode table applied
  // block by block in data order. ECB both ways, CBC deciphering and CFB deciphering have
  // cipher operations that do not depend on each other and run them through the multi-block
  // entry points (a single block of CBC or CFB deciphering takes the single-block path); the
  // other modes take the serial step. Raises nothing.
  template <TCipherMode M, bool Enciphering>
  static void Span(TZavidizCipher& Z, uint8_t* p, size_t Count, TDataBlock& F) {
    if constexpr (M == cmECB) {
      if constexpr (Enciphering) {
        Z.EncipherBlocks(p, p, Count);
      } else {
        Z.DecipherBlocks(p, p, Count);
      }
    } else if constexpr (!Enciphering && (M == cmCBC || M == cmCFB)) {
      // A single block (the ordinary stream step) needs no scratch: P = D(C) ^ F in CBC,
      // P = C ^ E(F) in CFB, then F = C.
      if (Count == 1) {
        const TDataBlock In = LoadDataBlock(p);
        StoreDataBlock(M == cmCBC ? XorData(Z.Decipher(In), F) : XorData(In, Z.Encipher(F)), p);
        F = In;
      } else if constexpr (M == cmCBC) {
        CbcDecipherRuns(Z, p, Count, F);
      } else {
        CfbDecipherRuns(Z, p, Count, F);
      }
    } else {
      Serial<M, Enciphering>(Z, p, Count, F);
    }
  }

  // P[i] = D(C[i]) ^ C[i - 1], with C[-1] = F, through the multi-block entry point: decipher
  // a run into the scratch, then xor from the last block back, while the earlier ciphertext
  // is still in place.
  static void CbcDecipherRuns(TZavidizCipher& Z, uint8_t* p, size_t Count, TDataBlock& F) {
    uint8_t Run[8 * kRunBlocks];
    const size_t Used = 8 * (Count < kRunBlocks ? Count : kRunBlocks);
    while (Count > 0) {
      const size_t k = Count < kRunBlocks ? Count : kRunBlocks;
      Z.DecipherBlocks(p, Run, k);
      const TDataBlock Last = LoadDataBlock(p + 8 * (k - 1));
      for (size_t i = k - 1; i > 0; --i) {
        detail::XorBytes(p + 8 * i, Run + 8 * i, p + 8 * (i - 1), 8);
      }
      uint8_t Prev[8];
      StoreDataBlock(F, Prev);
      detail::XorBytes(p, Run, Prev, 8);
      F = Last;
      p += 8 * k;
      Count -= k;
    }
    // The scratch held plain text.
    detail::SecureWipe(Run, Used, 0);
  }

  // P[i] = C[i] ^ E(C[i - 1]), with C[-1] = F, through the multi-block entry point: encipher
  // the ciphertext shifted by one block (the feedback first), then xor.
  static void CfbDecipherRuns(TZavidizCipher& Z, uint8_t* p, size_t Count, TDataBlock& F) {
    uint8_t Run[8 * kRunBlocks];
    const size_t Used = 8 * (Count < kRunBlocks ? Count : kRunBlocks);
    while (Count > 0) {
      const size_t k = Count < kRunBlocks ? Count : kRunBlocks;
      StoreDataBlock(F, Run);
      std::memcpy(Run + 8, p, 8 * (k - 1));
      F = LoadDataBlock(p + 8 * (k - 1));
      Z.EncipherBlocks(Run, Run, k);
      detail::XorBytes(p, p, Run, 8 * k);
      p += 8 * k;
      Count -= k;
    }
    // The scratch held key stream.
    detail::SecureWipe(Run, Used, 0);
  }

  // Count blocks from the stream's position, in place, with a fixed amount of memory. Where
  // the stream has a window of its bytes (detail::TStreamWindow: the library's own stream
  // types), the whole blocks in it are run as a span and marked as rewritten; every other
  // block takes the ordinary step, read 8 bytes, step back 8, write 8, each result written
  // before the next block is read. So a caller's stream that counts calls or fails on one
  // sees exactly that sequence, and a file stream makes the system calls (and meets the
  // failures) of the ordinary step. The blocks before a failing call stay processed.
  template <TCipherMode M, bool Enciphering>
  static void Stream(TZavidizCipher& Z, TStream& S, int64_t Count, TDataBlock& F) {
    detail::TStreamWindow Window(S);
    uint8_t Block[8];
    // The block held plain text on the way in or out.
    const detail::TWipeOnExit WipeBlock(Block, sizeof Block);
    while (Count > 0) {
      if (Window.Any()) {
        const detail::TByteWindow Here = Window.At();
        const int64_t k = Here.Count / 8 < Count ? Here.Count / 8 : Count;
        if (k > 0) {
          Span<M, Enciphering>(Z, Here.Data, static_cast<size_t>(k), F);
          Window.Rewritten(8 * k);
          Count -= k;
          continue;
        }
      }
      // Read and Write directly (what ReadBuffer and WriteBuffer do, one call less a block).
      if (S.Read(Block, 8) != 8) throw EReadError("Stream read error");
      Span<M, Enciphering>(Z, Block, 1, F);
      S.Seek(-8, soCurrent);
      if (S.Write(Block, 8) != 8) throw EWriteError("Stream write error");
      --Count;
    }
  }

  // Where the operations' data lies. A target runs the mode over its blocks (Run), and in a
  // chained mode makes room for the IV before enciphering (MakeRoomForIv), places it after
  // (PutIv), or takes it before deciphering (TakeIv).

  // Blocks in memory. With IvInLastBlock (the buffer operations) the last block is the IV's
  // slot; otherwise the IV is written behind the blocks, where the caller left room for it.
  struct TMemoryTarget {
    uint8_t* Data;
    size_t Blocks;
    bool IvInLastBlock;

    template <TCipherMode M, bool Enciphering>
    void Run(TZavidizCipher& Z, TDataBlock& F) {
      Span<M, Enciphering>(Z, Data, Blocks, F);
    }
    void MakeRoomForIv() {
      if (IvInLastBlock) --Blocks;
    }
    void PutIv(const TDataBlock& Iv) { StoreDataBlock(Iv, Data + 8 * Blocks); }
    TDataBlock TakeIv() {
      // The IV stays in the last block.
      --Blocks;
      return LoadDataBlock(Data + 8 * Blocks);
    }
  };

  // The blocks of a stream from its position on. The IV is appended when enciphering, and
  // taken from the end and cut off when deciphering, which returns to Start.
  struct TStreamTarget {
    TStream& S;
    int64_t Start;  // the position the blocks start at; read by TakeIv only
    int64_t Blocks;

    template <TCipherMode M, bool Enciphering>
    void Run(TZavidizCipher& Z, TDataBlock& F) {
      Stream<M, Enciphering>(Z, S, Blocks, F);
    }
    void MakeRoomForIv() {}
    void PutIv(const TDataBlock& Iv) {
      uint8_t Bytes[8];
      StoreDataBlock(Iv, Bytes);
      S.WriteBuffer(Bytes, 8);
    }
    TDataBlock TakeIv() {
      --Blocks;
      const int64_t End = Start + 8 * Blocks;
      uint8_t Bytes[8];
      S.SetPosition(End);
      S.ReadBuffer(Bytes, 8);
      S.SetSize(End);
      S.SetPosition(Start);
      return LoadDataBlock(Bytes);
    }
  };

  // Enciphers the target in Z.CipherMode, the key already set: in ECB its blocks; in a chained
  // mode the IV check first (CheckInitVect raises), then the blocks from InitVect on and the
  // IV behind them. False, with nothing done, for a mode outside the four.
  template <class Target>
  static bool Encipher(TZavidizCipher& Z, Target& T) {
    return Dispatch(Z.CipherMode, [&]<TCipherMode M>(Tag<M>) {
      TDataBlock F{};
      if constexpr (M != cmECB) {
        Z.CheckInitVect();
        F = Z.InitVect;
        T.MakeRoomForIv();
      }
      T.template Run<M, true>(Z, F);
      if constexpr (M != cmECB) T.PutIv(Z.InitVect);
    });
  }

  // Deciphers the target in Z.CipherMode, the key already set; in a chained mode the IV comes
  // from the data. False, with nothing done, for a mode outside the four.
  template <class Target>
  static bool Decipher(TZavidizCipher& Z, Target& T) {
    return Dispatch(Z.CipherMode, [&]<TCipherMode M>(Tag<M>) {
      TDataBlock F{};
      if constexpr (M != cmECB) F = T.TakeIv();
      T.template Run<M, false>(Z, F);
    });
  }
};

}  // namespace norvane
