// Plain text must not stay behind in freed memory: the memory streams of DecipherString and
// DecipherText, the byte form that CipherString builds, the text that a codec writer holds,
// a memory stream that regrows or is emptied, and a file stream's buffer are wiped before
// they are freed. The global operator
// new and delete are replaced by tests/support/allocation_hook.h, which scans each block
// that is freed while a test watches for a secret.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/memory_stream.h"
#include "tests/frontend/test_support.h"
#include "tests/support/allocation_hook.h"

namespace norvane {
namespace {

using test::Bytes;

// A text that cannot turn up by chance, long enough to need heap memory everywhere.
std::string Secret(size_t Length) {
  std::string s;
  while (s.size() < Length) s += "<<the plain text that must go>>";
  s.resize(Length);
  return s;
}

// How many blocks freed while Call ran held Watched. Nothing else may run meanwhile: the
// test's own strings and GoogleTest's allocations stay outside.
template <class F>
long FreedHolding(const std::string& Watched, F&& Call) {
  test::Watch({Watched});
  Call();
  test::StopWatching();
  return test::BlocksHolding(0);
}

// The scan sees what a freed block holds: a block freed with the secret in it is found.
TEST(SecretWipe, TheScanFindsASecretLeftInFreedMemory) {
  const std::string Text = Secret(100);
  EXPECT_EQ(FreedHolding(Text.substr(10, 40),
                         [&] {
                           void* p = ::operator new(Text.size());
                           std::memcpy(p, Text.data(), Text.size());
                           ::operator delete(p);
                         }),
            1);
}

// A memory stream gives its bytes up when it regrows, is emptied, loads a file over them or
// is destroyed; each time they are wiped first.
TEST(SecretWipe, MemoryStreamWipesWhatItFrees) {
  const std::string Text = Secret(300);
  const std::string Watched = Text.substr(0, 64);
  test::TempFile File;
  {
    // A file much longer than the load's chunk, the secret at its start, so that the
    // load's own buffer regrows several times past it.
    TMemoryStream m;
    m.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    m.SetSize(300 * 1024);
    m.SaveToFile(File.Name());
  }
  struct Case {
    const char* Name;
    void (*Act)(TMemoryStream& m, const std::string& FileName);
  };
  const Case Cases[] = {
      {"regrow",
       [](TMemoryStream& m, const std::string&) {
         const std::vector<uint8_t> More(1 << 20, 0);
         m.WriteBuffer(More.data(), static_cast<int32_t>(More.size()));
       }},
      {"clear", [](TMemoryStream& m, const std::string&) { m.Clear(); }},
      {"load over it",
       [](TMemoryStream& m, const std::string& FileName) { m.LoadFromFile(FileName); }},
      {"load a file that holds it",
       [](TMemoryStream& m, const std::string& FileName) {
         m.Clear();
         m.LoadFromFile(FileName);
         m.Clear();
       }},
      {"destroy", nullptr},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    auto* m = new TMemoryStream;
    m->WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    const std::string Name = File.Name();
    EXPECT_EQ(FreedHolding(Watched,
                           [&] {
                             if (c.Act != nullptr) {
                               c.Act(*m, Name);
                             } else {
                               delete m;
                               m = nullptr;
                             }
                           }),
              0);
    delete m;
  }
}

// A file stream's buffer holds the file's bytes; it is wiped when the stream goes.
TEST(SecretWipe, FileStreamWipesItsBuffer) {
  const std::string Text = Secret(200);
  test::TempFile File;
  auto* s = new TFileStream(File.Name(), fmCreate);
  s->WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  s->SetPosition(0);
  char Back[200];
  s->ReadBuffer(Back, sizeof Back);
  EXPECT_EQ(FreedHolding(Text.substr(0, 64), [&] { delete s; }), 0);
}

// The deciphered text in the memory stream of DecipherString and DecipherText, in every
// mode, with and without the filter; the results are the caller's and are kept.
TEST(SecretWipe, DecipheringLeavesNoPlainTextInFreedMemory) {
  const std::string Key = "a key for the wipe test";
  const std::string Text = Secret(700);
  for (const TCipherMode Mode : test::kAllModes) {
    SCOPED_TRACE(test::ModeName(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = TDataBlock{{1, 2, 3, 4}};
    const std::string Line = z.CipherString(Text, Key);
    for (const bool Filter : {false, true}) {
      std::string Whole, Exact;
      EXPECT_EQ(FreedHolding(Text.substr(300, 64),
                             [&] {
                               Whole = z.DecipherString(Line, Key, Filter);
                               Exact = z.DecipherText(Line, Key, Filter);
                             }),
                0);
      EXPECT_EQ(Exact, Text);
      EXPECT_EQ(Whole.substr(0, Text.size()), Text);
    }
  }
}

// The byte form that CipherString enciphers in place (on the heap for a long text): neither
// the text nor the enciphered bytes stay behind, also when the call fails after the text was
// copied in (a chained mode without an IV).
TEST(SecretWipe, CipherStringWipesItsByteForm) {
  const std::string Key = "a key for the wipe test";
  const std::string Text = Secret(900);
  for (const TCipherMode Mode : test::kAllModes) {
    SCOPED_TRACE(test::ModeName(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = TDataBlock{{4, 3, 2, 1}};
    // The enciphered bytes from the middle of the data, as DecipherBuffer's input would be.
    Bytes Form(Text.begin(), Text.end());
    Form.resize((Form.size() + 7) / 8 * 8 + 8);
    ASSERT_EQ(z.CipherBuffer(Form.data(), static_cast<int32_t>(Form.size()), Key), crOK);
    const std::string Enciphered(Form.begin() + 400, Form.begin() + 464);
    std::string Line;
    EXPECT_EQ(FreedHolding(Enciphered, [&] { Line = z.CipherString(Text, Key); }), 0);
    EXPECT_EQ(FreedHolding(Text.substr(400, 64), [&] { Line = z.CipherString(Text, Key); }), 0);
    EXPECT_EQ(TZavidizCipher().DecipherText(Line, Key, false), Text);
    if (Mode != cmECB) {
      z.InitVect = TDataBlock{};
      bool Raised = false;
      EXPECT_EQ(FreedHolding(Text.substr(400, 64),
                             [&] {
                               try {
                                 z.CipherString(Text, Key);
                               } catch (const Exception&) {
                                 Raised = true;
                               }
                             }),
                0);
      EXPECT_TRUE(Raised);
    }
  }
}

// A codec writer keeps the text of a block not yet whole in its state, which lives on the
// heap: a writer given up before Finish (a failed read of its input, for one) frees it
// wiped, in every mode, the line writer as the byte form writer.
TEST(SecretWipe, CodecWritersFreeNoHeldText) {
  const std::string Key = "a key for the wipe test";
  const std::string Text = Secret(64 + 7);
  const std::string Held = Text.substr(64);
  const TDataBlock Iv{{5, 6, 7, 8}};
  for (const TCipherMode Mode : test::kAllModes) {
    SCOPED_TRACE(test::ModeName(Mode));
    char Out[TLineWriter::UpdateBound(64 + 7)];
    auto* Bytes = new TByteFormWriter(Key, Mode, Iv, 2 * Text.size());
    ASSERT_EQ(Bytes->Update(Text.data(), Text.size(), Out), FormHeaderSize + 64);
    EXPECT_EQ(FreedHolding(Held, [&] { delete Bytes; }), 0);
    auto* Line = new TLineWriter(Key, Mode, Iv, 2 * Text.size());
    Line->Update(Text.data(), Text.size(), Out);
    EXPECT_EQ(FreedHolding(Held, [&] { delete Line; }), 0);
  }
}

}  // namespace
}  // namespace norvane
