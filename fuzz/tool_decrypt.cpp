// The tool's decrypt command on an arbitrary file (the whole input is the file; the key is
// fixed, given through NORVANE_KEY). The tool must reach the verdict of the library's codec
// on the whole input in one call: a refused file ends in the tool's own error with the
// status for bad input (or a library exception, which main reports) and leaves no output
// file and no temporary file behind; an accepted one gives exactly the codec's text, which
// for a non-empty text is also what the front end deciphers from it (the byte form by
// DecipherStream, a printable line by DecipherText with the filter on).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/tool_command.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_decoder.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/memory_stream.h"

using namespace norvane;

namespace {

// The key of the seed files (fuzz/seeds/make_corpus.cpp).
const char kKey[] = "fuzzingkey";
std::string gDir;

void WriteFile(const std::string& Path, const uint8_t* Data, size_t Size) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

bool ReadFile(const std::string& Path, std::string& Bytes) {
  std::ifstream f(Path, std::ios::binary);
  if (!f) return false;
  Bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The names in the work folder other than the input.
std::vector<std::string> Leftovers() {
  std::vector<std::string> Names;
  if (DIR* d = opendir(gDir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string Name = e->d_name;
      if (Name != "." && Name != ".." && Name != "in") Names.push_back(Name);
    }
    closedir(d);
  }
  return Names;
}

// The codec's verdict on the whole file at once (the form guessed from its first 64 bytes,
// the end handed in first); false when it refuses it.
template <class Reader>
bool Codec(const std::string& File, std::string& Plain) {
  Reader R(kKey);
  R.SetTail(File.data(), File.size());
  std::string Out(Reader::UpdateBound(File.size()), '\0');
  const size_t N = R.Update(File.data(), File.size(), Out.data());
  R.Finish();
  Plain.assign(Out.data(), N);
  return true;
}

// What the front end deciphers from a file the codec accepted with a non-empty text.
std::string FrontEnd(const std::string& File, int64_t Length) {
  if (File.compare(0, 4, std::string("\1\0\0\0", 4)) == 0) {
    TMemoryStream S;
    S.WriteBuffer(File.data(), static_cast<int32_t>(File.size()));
    TZavidizCipher Z;
    Z.CipherMode = static_cast<TCipherMode>(static_cast<uint8_t>(File[8]));
    S.SetPosition(12);
    FUZZ_CHECK(Z.DecipherStream(S, kKey) == crOK);
    return std::string(static_cast<const char*>(S.Memory()) + 12, static_cast<size_t>(Length));
  }
  TZavidizCipher Z;
  return Z.DecipherText(File, kKey, true);
}

// The input's verdict: the form from its first bytes, after a byte order mark before a line
// (the library's GuessInputForm, the one policy on it), then the codec on what follows.
bool Reference(const std::string& Input, std::string& Plain) {
  const std::string File = Input.substr(fuzz::MarkedStart(Input));
  try {
    switch (GuessForm(File.data(), std::min<size_t>(File.size(), 64))) {
      case fgByteForm:
        Codec<TByteFormReader>(File, Plain);
        break;
      case fgLine:
        Codec<TLineReader>(File, Plain);
        break;
      case fgNeither:
        return false;
    }
  } catch (const Exception&) {
    return false;
  }
  if (!Plain.empty()) {
    FUZZ_CHECK(FrontEnd(File, static_cast<int64_t>(Plain.size())) == Plain);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("NORVANE_KEY", kKey, 1);
  const char* Base = std::getenv("TMPDIR");
  std::string Template = std::string(Base != nullptr ? Base : "/tmp") + "/norvane-fuzz-XXXXXX";
  if (mkdtemp(Template.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  gDir = Template;
  std::atexit([] {
    for (const std::string& Name : Leftovers()) std::remove((gDir + "/" + Name).c_str());
    std::remove((gDir + "/in").c_str());
    rmdir(gDir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string In = gDir + "/in";
  const std::string Out = gDir + "/out";
  WriteFile(In, Data, Size);
  const std::string File(reinterpret_cast<const char*>(Data), Size);

  bool Refused = false;
  {
    norvane::fuzz::TAllocationCap Cap;
    try {
      fuzz::RunDecryptCommand({"norvane", "decrypt", "--quiet", "-o", Out, In});
    } catch (const tool::ToolError& e) {
      FUZZ_CHECK(e.Status() == tool::ExitStatus::BadInput ||
                 e.Status() == tool::ExitStatus::Failure);
      Refused = true;
    } catch (const Exception&) {
      Refused = true;
    } catch (const std::bad_alloc&) {
      Refused = true;
    }
  }

  std::string Written;
  const bool HaveOutput = ReadFile(Out, Written);
  std::remove(Out.c_str());
  FUZZ_CHECK(Leftovers().empty() || (Leftovers().size() == 1 && Leftovers()[0] == "out"));
  if (Refused) {
    FUZZ_CHECK(!HaveOutput);
    return 0;
  }
  FUZZ_CHECK(HaveOutput);
  std::string Plain;
  FUZZ_CHECK(Reference(File, Plain));
  FUZZ_CHECK(Written == Plain);
  return 0;
}
