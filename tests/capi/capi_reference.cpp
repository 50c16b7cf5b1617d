// Writes the C++ library's results for a table of inputs, one case a line, for the tests of
// the C interface (tests/capi/capi_c_test.c) and of the Python package to compare with:
//   OP MODE IV KEY INPUT OUTPUT
// MODE is a decimal number, the other fields hex ("-" for empty). Failures are written as
// the op "error_<op>" with the exception's message as OUTPUT and in MODE the C interface's
// status for its kind, negated (1 for Exception, 2 for EConvertError). Usage:
// capi_reference [FILE]; without FILE the table is computed and dropped (a bare run, as
// scripts/memcheck.sh makes one, still drives every call).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "norvane/norvane.h"
#include "tests/support/hex.h"

namespace {

using Bytes = std::string;

// "-" for an empty field, so that every line has the same number of fields.
std::string Hex(const Bytes& B) {
  if (B.empty()) return "-";
  return norvane::test::ToHex(reinterpret_cast<const uint8_t*>(B.data()), B.size());
}

// The bytes come from a linear congruential generator on 32-bit unsigned arithmetic, which wraps,
// so a given Size and Seed yield the same bytes on every platform. Two calls with one Seed and
// different sizes share a prefix. Changing a constant here changes the inputs of almost every row.
Bytes Pattern(size_t Size, unsigned Seed) {
  Bytes B(Size, '\0');
  uint32_t X = Seed * 2654435761u + 1;
  for (auto& C : B) {
    X = X * 1103515245u + 12345u;
    // X >> 23 leaves nine bits and the cast keeps the lower eight, bits 23 to 30, because the low
    // bits of such a generator repeat with short periods.
    C = static_cast<char>(X >> 23);
  }
  return B;
}

// Holds only a reference, so the stream has to outlive the writer.
struct TWriter {
  std::ostream& Out;
  void Line(const std::string& Op, int Mode, const Bytes& Iv, const Bytes& Key, const Bytes& In,
            const Bytes& Result) {
    Out << Op << ' ' << Mode << ' ' << Hex(Iv) << ' ' << Hex(Key) << ' ' << Hex(In) << ' '
        << Hex(Result) << '\n';
  }
};

const Bytes Iv1 = "\x01\x02\x03\x04\x05\x06\x07\x08";
const Bytes Iv2 = std::string("\xf0\x00\x00\x00\x00\x00\x00\x00", 8);

void FrontEnd(TWriter& W) {
  // The first and third keys sit on the accepted limits: 6 and 48 bytes work here, while Errors
  // shows 5 and 49 being refused. The last holds a zero byte and bytes above 0x7F, hence the
  // explicit length of 7; without it the string would end after "ke".
  const std::vector<Bytes> Keys = {"abcdef", "secret-key", std::string(48, 'k'),
                                   std::string("ke\0y\xff\x80z", 7)};
  const int Modes[] = {norvane::cmOFB, norvane::cmECB, norvane::cmCFB, norvane::cmCBC};
  unsigned Seed = 1;
  for (int Mode : Modes) {
    for (const Bytes& Key : Keys) {
      const Bytes& Iv = (Seed % 2) ? Iv1 : Iv2;
      for (size_t Size : {size_t{8}, size_t{16}, size_t{1000}}) {
        norvane::TZavidizCipher C;
        C.CipherMode = static_cast<norvane::TCipherMode>(Mode);
        C.InitVect = norvane::LoadDataBlock(Iv.data());
        Bytes In = Pattern(Size, Seed++);
        // CipherBuffer works in place, so it gets a copy and In stays intact for the row and for
        // the deciphering below.
        Bytes Out = In;
        C.CipherBuffer(Out.data(), static_cast<int32_t>(Out.size()), Key);
        W.Line("cipher_buffer", Mode, Iv, Key, In, Out);
        // Deciphering arbitrary bytes, not only what was enciphered.
        Bytes Back = In;
        C.DecipherBuffer(Back.data(), static_cast<int32_t>(Back.size()), Key);
        W.Line("decipher_buffer", Mode, Iv, Key, In, Back);
      }
      for (size_t Size : {size_t{1}, size_t{5}, size_t{8}, size_t{9}, size_t{300}}) {
        norvane::TZavidizCipher C;
        C.CipherMode = static_cast<norvane::TCipherMode>(Mode);
        C.InitVect = norvane::LoadDataBlock(Iv.data());
        const Bytes Text = Pattern(Size, Seed++);
        const Bytes Line = C.CipherString(Text, Key);
        W.Line("cipher_string", Mode, Iv, Key, Text, Line);
        // D keeps its default mode and vector; the Mode and Iv written in its rows are those Line
        // was made with.
        norvane::TZavidizCipher D;
        W.Line("decipher_string", Mode, Iv, Key, Line, D.DecipherString(Line, Key, false));
        W.Line("decipher_text", Mode, Iv, Key, Line, D.DecipherText(Line, Key, false));
        // A line broken over several lines, read with the filter.
        Bytes Broken = Line;
        // The first break goes in four characters after the dot, so the header stays whole. Each
        // break adds three characters and At moves by 40, leaving 37 characters of the line
        // between breaks: with the dot at 20, breaks start at 25 and 65, around the characters at
        // 28 to 64. The size is read again on each pass because Broken grows.
        for (size_t At = Broken.find('.') + 5; At < Broken.size(); At += 40)
          Broken.insert(At, "\r\n ");
        W.Line("decipher_text_filtered", Mode, Iv, Key, Broken, D.DecipherText(Broken, Key, true));
      }
      // Streams longer than the C interface's window of 64 KiB, from an offset.
      for (size_t Size : {size_t{24}, size_t{200 * 1024 + 16}}) {
        norvane::TZavidizCipher C;
        C.CipherMode = static_cast<norvane::TCipherMode>(Mode);
        C.InitVect = norvane::LoadDataBlock(Iv.data());
        const Bytes In = Pattern(Size, Seed++);
        norvane::TMemoryStream S;
        S.WriteBuffer(In.data(), static_cast<int32_t>(In.size()));
        S.SetPosition(8);
        C.CipherStream(S, Key);
        Bytes Out(static_cast<size_t>(S.Size()), '\0');
        S.SetPosition(0);
        S.ReadBuffer(Out.data(), static_cast<int32_t>(Out.size()));
        W.Line("cipher_stream_from_8", Mode, Iv, Key, In, Out);
        // Reading the whole stream back moved the position to its end, so it returns to 8 and both
        // directions start at the same offset. The rows still hold the stream from byte 0,
        // including the eight bytes before that offset.
        S.SetPosition(8);
        C.DecipherStream(S, Key);
        Bytes Back(static_cast<size_t>(S.Size()), '\0');
        S.SetPosition(0);
        S.ReadBuffer(Back.data(), static_cast<int32_t>(Back.size()));
        W.Line("decipher_stream_from_8", Mode, Iv, Key, Out, Back);
        if (Size > 1000) break;  // one long stream per mode is enough
      }
    }
  }
}

void Components(TWriter& W) {
  // 55 bytes is the longest message whose SHA-1 padding fits in one 64-byte block (55 + 1 + 8 =
  // 64); 56 forces a second block.
  for (size_t Size : {size_t{0}, size_t{3}, size_t{55}, size_t{56}, size_t{64}, size_t{1000}}) {
    const Bytes In = Pattern(Size, 500 + static_cast<unsigned>(Size));
    norvane::TDCP_sha1 H(nullptr);
    H.Init();
    H.UpdateStr(In);
    Bytes D(20, '\0');
    H.Final(D.data());
    W.Line("sha1", 0, "", "", In, D);
  }
  const std::vector<Bytes> Keys = {Pattern(1, 7), Pattern(16, 8), Pattern(56, 9)};
  for (const Bytes& Key : Keys) {
    for (int WithIv = 0; WithIv < 2; ++WithIv) {
      const Bytes Iv = WithIv ? Iv1 : Bytes();
      const int32_t Bits = static_cast<int32_t>(Key.size() * 8);
      // 45 bytes make five blocks of 8 and 5 bytes over. The ECB calls count whole blocks, so they
      // get only the first 40 bytes.
      const Bytes In = Pattern(45, static_cast<unsigned>(Key.size()) + 40);  // a partial block
      const Bytes Blocks = In.substr(0, 40);
      // Each operation gets a newly keyed cipher, so no chaining state passes from one row to the
      // next. The decrypting rows take the same pattern as the encrypting ones, not their output,
      // and can be checked alone.
      auto Run = [&](const char* Op, const Bytes& Data, auto Step) {
        norvane::TDCP_blowfish B(nullptr);
        // Without a vector Init receives a null pointer, which the row shows as an empty IV field.
        B.Init(Key.data(), Bits, WithIv ? Iv.data() : nullptr);
        Bytes Out(Data.size(), '\0');
        Step(B, Data, Out);
        W.Line(Op, 0, Iv, Key, Data, Out);
      };
      const auto N = [](const Bytes& B) { return static_cast<int32_t>(B.size()); };
      Run("bf_ecb_enc", Blocks, [&](auto& B, const Bytes& I, Bytes& O) {
        B.EncryptECBBlocks(I.data(), O.data(), N(I) / 8);
      });
      Run("bf_ecb_dec", Blocks, [&](auto& B, const Bytes& I, Bytes& O) {
        B.DecryptECBBlocks(I.data(), O.data(), N(I) / 8);
      });
      Run("bf_cbc_enc", In,
          [&](auto& B, const Bytes& I, Bytes& O) { B.EncryptCBC(I.data(), O.data(), N(I)); });
      Run("bf_cbc_dec", In,
          [&](auto& B, const Bytes& I, Bytes& O) { B.DecryptCBC(I.data(), O.data(), N(I)); });
      Run("bf_cfb8_enc", In,
          [&](auto& B, const Bytes& I, Bytes& O) { B.EncryptCFB(I.data(), O.data(), N(I)); });
      Run("bf_cfb8_dec", In,
          [&](auto& B, const Bytes& I, Bytes& O) { B.DecryptCFB(I.data(), O.data(), N(I)); });
    }
  }
  // KEY here is the text given to InitStr; the separate op name tells these rows from those keyed
  // with raw bytes through Init.
  for (const Bytes& Pass : {Bytes("passphrase"), Bytes("a"), Pattern(100, 3)}) {
    norvane::TDCP_blowfish B(nullptr);
    B.InitStr(Pass);
    const Bytes In = Pattern(21, 77);
    Bytes Out(In.size(), '\0');
    B.EncryptCBC(In.data(), Out.data(), static_cast<int32_t>(In.size()));
    W.Line("bf_str_cbc_enc", 0, "", Pass, In, Out);
  }
  norvane::TStaticTable T;
  // Cell is split into row and column: 4660 gives row 18, column 52.
  for (uint32_t Cell : {0u, 1u, 255u, 256u, 4660u, 65535u}) {
    const uint16_t V = T.GetCell(Cell / 256, Cell % 256);
    const Bytes RowCol{static_cast<char>(Cell / 256), static_cast<char>(Cell % 256)};
    // The low byte is written first by shifting, so the row doesn't depend on the machine's byte
    // order.
    const Bytes Value{static_cast<char>(V & 0xFF), static_cast<char>(V >> 8)};
    W.Line("table_cell", 0, "", "", RowCol, Value);
  }
}

// What the library raises, with its messages.
void Errors(TWriter& W) {
  // Key and In only label the row; Call has to use the same values itself. A call that returns
  // normally ends the run with status 1.
  auto Catch = [&](const char* Op, const Bytes& Key, const Bytes& In, auto Call) {
    try {
      Call();
    } catch (const norvane::Exception& E) {
      // Catching by reference keeps the exception's dynamic type, which the cast needs to tell
      // EConvertError from its base.
      W.Line(Op, dynamic_cast<const norvane::EConvertError*>(&E) ? 2 : 1, "", Key, In, E.Message());
      return;
    }
    std::fprintf(stderr, "%s raised nothing\n", Op);
    std::exit(1);
  };
  const Bytes Block(8, 'x');
  for (const Bytes& Key : {Bytes("short"), Bytes(49, 'k')}) {
    Catch("error_cipher_buffer", Key, Block, [&] {
      norvane::TZavidizCipher C;
      Bytes B = Block;
      C.CipherBuffer(B.data(), 8, Key);
    });
  }
  const std::vector<Bytes> BadLines = {"no dot here", "EHeader: 0,1.;;;;", "EHeader: 0,1,1,x.;;;;",
                                       "EHeader: 0,1,1,3.;;;;"};
  for (const Bytes& Line : BadLines) {
    Catch("error_decipher_text", "secret-key", Line, [&] {
      norvane::TZavidizCipher C;
      C.DecipherText(Line, "secret-key", false);
    });
  }
  // Update without a preceding Init.
  Catch("error_sha1_update", "", "", [] {
    norvane::TDCP_sha1 H(nullptr);
    H.Update("x", 1);
  });
  Catch("error_bf_init", Bytes(1, 'k'), "", [] {
    norvane::TDCP_blowfish B(nullptr);
    B.Init("k", 7, nullptr);
  });
  // Here too the cipher is used before any Init.
  Catch("error_bf_ecb", "", Block, [&] {
    norvane::TDCP_blowfish B(nullptr);
    uint8_t Out[8];
    B.EncryptECB(Block.data(), Out);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: capi_reference [FILE]\n");
    return 2;
  }
  std::ofstream File;
  std::ostringstream Dropped;
  // Binary mode keeps '\n' a single byte on Windows. A failed open shows up in the stream state
  // tested at the end.
  if (argc == 2) File.open(argv[1], std::ios::binary);
  // The cast gives both branches the common type std::ostream, since the two stream classes don't
  // convert to each other.
  TWriter W{argc == 2 ? static_cast<std::ostream&>(File) : Dropped};
  FrontEnd(W);
  Components(W);
  Errors(W);
  // Flushing first lets a late write error reach the state that decides the exit status.
  W.Out.flush();
  return W.Out ? 0 : 1;
}
