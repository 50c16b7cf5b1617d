// The front end's block loops against a block-by-block model on the reference cipher: the
// multi-block runs over buffers, the in-place runs over the library's own streams, and the
// ordinary read, step back, write path over any other stream, failing streams included.
#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "norvane/core/reference.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/file_stream_access.h"
#include "norvane/host/memory_stream.h"
#include "test_support.h"

namespace norvane {
namespace {

using test::Bytes;
using test::Contents;
using test::kAllModes;
using test::ModeName;

// The mode table applied block by block to In (whole blocks, no IV slot), starting from
// feedback F, with the reference cipher.
Bytes Model(const std::string& Key, TCipherMode Mode, bool Enciphering, TDataBlock F,
            const Bytes& In) {
  TVeskCipher V;
  internal::UseReferencePaths(V, true);
  V.SetStringKey(Key);
  Bytes Out(In.size());
  for (size_t i = 0; i + 8 <= In.size(); i += 8) {
    const TDataBlock X = LoadDataBlock(In.data() + i);
    TDataBlock Y{};
    switch (Mode) {
      case cmECB:
        Y = Enciphering ? V.Encipher(X) : V.Decipher(X);
        break;
      case cmCBC:
        if (Enciphering) {
          Y = F = V.Encipher(XorData(X, F));
        } else {
          Y = XorData(V.Decipher(X), F);
          F = X;
        }
        break;
      case cmCFB:
        Y = XorData(X, V.Encipher(F));
        F = Enciphering ? Y : X;
        break;
      case cmOFB:
        F = V.Encipher(F);
        Y = XorData(X, F);
        break;
    }
    StoreDataBlock(Y, Out.data() + i);
  }
  return Out;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Slice(const Bytes& b, size_t From, size_t To) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(From),
               b.begin() + static_cast<std::ptrdiff_t>(To));
}

Bytes IvBytes(const TDataBlock& Iv) {
  Bytes b(8);
  StoreDataBlock(Iv, b.data());
  return b;
}

// What each operation must leave, from the model: Data is the whole content of a buffer or
// of a stream from its position (which comes before it untouched).
Bytes ExpectedCipher(const std::string& Key, TCipherMode Mode, TDataBlock Iv, const Bytes& Data,
                     bool Buffer) {
  if (Mode == cmECB) return Model(Key, Mode, true, Iv, Data);
  const Bytes Blocks = Buffer ? Slice(Data, 0, Data.size() - 8) : Data;
  return Cat(Model(Key, Mode, true, Iv, Blocks), IvBytes(Iv));
}

Bytes ExpectedDecipher(const std::string& Key, TCipherMode Mode, const Bytes& Data, bool Buffer) {
  if (Mode == cmECB) return Model(Key, Mode, false, TDataBlock{}, Data);
  const Bytes Last = Slice(Data, Data.size() - 8, Data.size());
  const Bytes Plain =
      Model(Key, Mode, false, LoadDataBlock(Last.data()), Slice(Data, 0, Data.size() - 8));
  return Buffer ? Cat(Plain, Last) : Plain;
}

// Block counts around the lane widths (8, 2, 1), the vector groups (48) and the runs of
// 192 blocks of CBC and CFB deciphering.
TEST(FastModes, BuffersMatchTheModelAndTheReferencePaths) {
  std::mt19937 Rng(72261);
  std::vector<size_t> Counts = {1,  2,  3,  7,   8,   9,   15,  16,  17,  47,
                                48, 49, 96, 191, 192, 193, 194, 384, 385, 400};
  for (int i = 0; i < 6; ++i) Counts.push_back(1 + Rng() % 700);
  for (const TCipherMode Mode : kAllModes) {
    for (const size_t n : Counts) {
      SCOPED_TRACE(ModeName(Mode) + ", " + std::to_string(n) + " blocks");
      const std::string Key = test::RandomKey(Rng);
      const TDataBlock Iv = test::RandomIv(Rng);
      const Bytes Data = test::RandomBytes(Rng, 8 * n);
      const auto Count = static_cast<int32_t>(Data.size());
      TZavidizCipher Fast, Ref;
      internal::UseReferencePaths(Ref, true);
      for (TZavidizCipher* z : {&Fast, &Ref}) {
        z->CipherMode = Mode;
        z->InitVect = Iv;
      }

      Bytes a = Data, b = Data;
      ASSERT_EQ(Fast.CipherBuffer(a.data(), Count, Key), crOK);
      ASSERT_EQ(Ref.CipherBuffer(b.data(), Count, Key), crOK);
      EXPECT_EQ(a, ExpectedCipher(Key, Mode, Iv, Data, true));
      EXPECT_EQ(a, b);

      a = b = Data;
      ASSERT_EQ(Fast.DecipherBuffer(a.data(), Count, Key), crOK);
      ASSERT_EQ(Ref.DecipherBuffer(b.data(), Count, Key), crOK);
      EXPECT_EQ(a, ExpectedDecipher(Key, Mode, Data, true));
      EXPECT_EQ(a, b);
    }
  }
}

// The stream kinds: the library's own, which are rewritten in place, and classes derived
// from them that override nothing, which take the ordinary read, step back, write path.
enum class Kind { Memory, DerivedMemory, File, DerivedFile };

class DerivedMemoryStream : public TMemoryStream {};
class DerivedFileStream : public TFileStream {
 public:
  using TFileStream::TFileStream;
};

// How the file stream's buffer stands when the operation starts.
enum class Window {
  Fresh,     // opened, nothing buffered
  Written,   // the content written through the stream itself, its tail still buffered
  OddOffset  // a read at an odd offset, so that the buffer cuts blocks in two
};

struct Outcome {
  std::string Result;  // the result code, or the exception's message
  Bytes Content;       // the whole stream afterwards
  int64_t Position = 0;
  int64_t SystemCalls = -1;  // file streams only

  bool operator==(const Outcome&) const = default;
};

std::string RunOperation(TZavidizCipher& z, TStream& s, bool Enciphering, const std::string& Key) {
  try {
    return std::to_string(Enciphering ? z.CipherStream(s, Key) : z.DecipherStream(s, Key));
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
}

Outcome RunOn(Kind K, Window W, TZavidizCipher& z, bool Enciphering, const std::string& Key,
              const Bytes& Content, int64_t Start, std::mt19937& Rng) {
  Outcome o;
  if (K == Kind::Memory || K == Kind::DerivedMemory) {
    TMemoryStream Plain;
    DerivedMemoryStream Derived;
    TMemoryStream& s = K == Kind::Memory ? Plain : Derived;
    s.WriteBuffer(Content.data(), static_cast<int32_t>(Content.size()));
    s.SetPosition(Start);
    o.Result = RunOperation(z, s, Enciphering, Key);
    o.Content = Contents(s);
    o.Position = s.Position();
    return o;
  }
  test::TempFile f;
  {
    auto Open = [&](uint16_t Mode) -> std::unique_ptr<TFileStream> {
      if (K == Kind::File) return std::make_unique<TFileStream>(f.Name(), Mode);
      return std::make_unique<DerivedFileStream>(f.Name(), Mode);
    };
    std::unique_ptr<TFileStream> s;
    if (W == Window::Written) {
      s = Open(fmCreate);
      s->WriteBuffer(Content.data(), static_cast<int32_t>(Content.size()));
    } else {
      {
        TFileStream Writer(f.Name(), fmCreate);
        Writer.WriteBuffer(Content.data(), static_cast<int32_t>(Content.size()));
      }
      s = Open(fmOpenReadWrite);
      if (W == Window::OddOffset) {
        // The same offset for both kinds: the caller passes the same generator state.
        s->SetPosition(static_cast<int64_t>(Rng() % Content.size()) | 1);
        uint8_t b[3];
        s->Read(b, 3);
      }
    }
    s->SetPosition(Start);
    o.Result = RunOperation(z, *s, Enciphering, Key);
    o.Position = s->Position();
    s->FlushBuffer();
    o.SystemCalls = internal::FileStreamSystemCalls(*s);
  }
  TMemoryStream Loaded;
  Loaded.LoadFromFile(f.Name());
  o.Content = Contents(Loaded);
  return o;
}

// Every mode both ways over every stream kind: the model's bytes, and for the library's
// own streams exactly what the ordinary path leaves (position, and for files every system
// call), whatever state the file stream's buffer starts in.
TEST(FastModes, StreamsMatchTheModelAndTheOrdinaryPath) {
  std::mt19937 Rng(7226);
  const std::string Key = test::RandomKey(Rng);
  for (const TCipherMode Mode : kAllModes) {
    for (const Window W : {Window::Fresh, Window::Written, Window::OddOffset}) {
      SCOPED_TRACE(ModeName(Mode) + ", window " + std::to_string(static_cast<int>(W)));
      // Longer than two of the file stream's buffers, from a position that is not a
      // multiple of 8.
      const int64_t Start = Rng() % 20;
      const size_t Blocks = 2 * TFileStream::BufferSize / 8 + 1 + Rng() % 3000;
      const Bytes Content = test::RandomBytes(Rng, static_cast<size_t>(Start) + 8 * Blocks);
      const Bytes Prefix = Slice(Content, 0, static_cast<size_t>(Start));
      const Bytes Data = Slice(Content, static_cast<size_t>(Start), Content.size());
      TZavidizCipher z;
      z.CipherMode = Mode;
      z.InitVect = test::RandomIv(Rng);
      for (const bool Enciphering : {true, false}) {
        SCOPED_TRACE(Enciphering ? "enciphering" : "deciphering");
        const Bytes Expected =
            Cat(Prefix, Enciphering ? ExpectedCipher(Key, Mode, z.InitVect, Data, false)
                                    : ExpectedDecipher(Key, Mode, Data, false));
        const uint32_t Seed = Rng();
        Outcome Got[4];
        for (const Kind K : {Kind::Memory, Kind::DerivedMemory, Kind::File, Kind::DerivedFile}) {
          std::mt19937 Same(Seed);
          Outcome& o = Got[static_cast<int>(K)];
          o = RunOn(K, W, z, Enciphering, Key, Content, Start, Same);
          EXPECT_EQ(o.Result, "0");
          EXPECT_EQ(o.Content, Expected);
          EXPECT_EQ(o.Position, static_cast<int64_t>(Expected.size()));
        }
        EXPECT_EQ(Got[static_cast<int>(Kind::Memory)], Got[static_cast<int>(Kind::DerivedMemory)]);
        EXPECT_EQ(Got[static_cast<int>(Kind::File)], Got[static_cast<int>(Kind::DerivedFile)]);
      }
    }
  }
}

// A file stream that cannot write: the first block's write fails, and the in-place path
// must not be taken (it would rewrite bytes that can never reach the file).
TEST(FastModes, ReadOnlyFileStreamFailsLikeTheOrdinaryPath) {
  std::mt19937 Rng(5);
  const Bytes Content = test::RandomBytes(Rng, 8 * 100);
  for (const TCipherMode Mode : kAllModes) {
    SCOPED_TRACE(ModeName(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = test::RandomIv(Rng);
    for (const bool Enciphering : {true, false}) {
      test::TempFile f;
      {
        TFileStream w(f.Name(), fmCreate);
        w.WriteBuffer(Content.data(), static_cast<int32_t>(Content.size()));
      }
      Outcome Got[2];
      for (const bool Derived : {false, true}) {
        std::unique_ptr<TFileStream> s;
        if (Derived) {
          s = std::make_unique<DerivedFileStream>(f.Name(), fmOpenRead);
        } else {
          s = std::make_unique<TFileStream>(f.Name(), fmOpenRead);
        }
        Outcome& o = Got[Derived];
        o.Result = RunOperation(z, *s, Enciphering, "a key of some length");
        o.Position = s->Position();
        o.SystemCalls = internal::FileStreamSystemCalls(*s);
      }
      EXPECT_EQ(Got[0], Got[1]);
      EXPECT_EQ(Got[0].Result, Enciphering ? "Stream write error" : std::to_string(crFailure));
      TMemoryStream Loaded;
      Loaded.LoadFromFile(f.Name());
      EXPECT_EQ(Contents(Loaded), Content);
    }
  }
}

// A caller's stream that fails on its k-th read or write, by a short count or by raising
// an exception of its own. The blocks before the failing call stay processed, the rest
// stay as they were, and the failure is reported as the tables say: CipherStream lets it
// through, DecipherStream gives crFailure.
class FailOnCall : public TMemoryStream {
 public:
  enum What { Reads, Writes };
  What Which = Reads;
  bool Raise = false;
  int CallsLeft = 0;  // the call that fails is the one that finds 0 here

  int32_t Read(void* Buffer, int32_t Count) override {
    if (Which == Reads && Fail()) return 0;
    return TMemoryStream::Read(Buffer, Count);
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Which == Writes && Fail()) return 0;
    return TMemoryStream::Write(Buffer, Count);
  }

 private:
  bool Fail() {
    if (CallsLeft-- != 0) return false;
    if (Raise) throw std::runtime_error("the caller's own failure");
    return true;
  }
};

TEST(FastModes, FailingStreamsKeepTheBlocksDoneBeforeTheFailure) {
  std::mt19937 Rng(4711);
  const std::string Key = "failing streams";
  const size_t Blocks = 40;
  const Bytes Data = test::RandomBytes(Rng, 8 * Blocks);
  for (const TCipherMode Mode : kAllModes) {
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = test::RandomIv(Rng);
    for (const bool Enciphering : {true, false}) {
      const Bytes Done = Enciphering ? ExpectedCipher(Key, Mode, z.InitVect, Data, false)
                                     : ExpectedDecipher(Key, Mode, Data, false);
      // Deciphering in a chained mode reads the IV at the end first and cuts it off.
      const bool TakesIv = !Enciphering && Mode != cmECB;
      const size_t DataBlocks = TakesIv ? Blocks - 1 : Blocks;
      for (const auto Which : {FailOnCall::Reads, FailOnCall::Writes}) {
        for (const bool Raise : {false, true}) {
          for (const size_t k : {size_t{0}, size_t{1}, size_t{9}, DataBlocks - 1}) {
            SCOPED_TRACE(ModeName(Mode) + (Enciphering ? " enciphering" : " deciphering") +
                         (Which == FailOnCall::Reads ? ", read " : ", write ") + std::to_string(k) +
                         (Raise ? ", raising" : ""));
            FailOnCall s;
            s.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
            s.SetPosition(0);
            s.Which = Which;
            s.Raise = Raise;
            // The k-th block's call fails (the IV's read comes before the blocks').
            s.CallsLeft = static_cast<int>(k) + (TakesIv && Which == FailOnCall::Reads ? 1 : 0);
            const std::string Result = RunOperation(z, s, Enciphering, Key);
            if (!Enciphering) {
              EXPECT_EQ(Result, std::to_string(crFailure));
            } else if (!Raise) {
              EXPECT_EQ(Result,
                        Which == FailOnCall::Reads ? "Stream read error" : "Stream write error");
            } else {
              EXPECT_EQ(Result, "other: the caller's own failure");
            }
            Bytes Expected = Cat(Slice(Done, 0, 8 * k), Slice(Data, 8 * k, 8 * DataBlocks));
            EXPECT_EQ(Contents(s), Expected);
            // A failed read leaves the position at the failing block; a failed write after
            // the step back as well.
            EXPECT_EQ(s.Position(), static_cast<int64_t>(8 * k));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvane
