// The tool's `sha1 --check` on any list (the input: a name-length byte, a file name, then the
// list; '/' in either becomes '_', so that every name stays inside the target's work folder).
// Reading the list never crashes or hangs, whatever its lines; the name's escape form reads
// back as the name; and a line of the name's digest in sha1sum's form, with the escape where
// the name needs it, checks as matching, also with the list's own lines after it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "norvane/components/dcp_sha1.h"
#include "sha1/sha1_common.h"

using namespace norvane;

namespace {

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::string HexDigest(const std::string& Bytes) {
  TDCP_sha1 Hash(nullptr);
  Hash.Init();
  Hash.UpdateStr(Bytes);
  uint8_t Digest[20];
  Hash.Final(Digest);
  static const char Digits[] = "0123456789abcdef";
  std::string Hex;
  for (uint8_t b : Digest) {
    Hex += Digits[b >> 4];
    Hex += Digits[b & 15];
  }
  return Hex;
}

bool Check(const std::string& List) {
  WriteFile("list", List);
  tool::Sha1CheckOptions Options;
  Options.Status = true;  // the exit status alone: no line on standard output
  int Reversed = -1;
  return tool::CheckSha1Lists("list", Options, Reversed);
}

}  // namespace

namespace {

int gWork = -1;  // the work folder
int gHome = -1;  // the folder the run started in, where libFuzzer keeps its files

// Names in a list are read from the current folder: each input runs inside the work folder.
struct TInWorkFolder {
  TInWorkFolder() {
    if (fchdir(gWork) != 0) std::abort();
  }
  ~TInWorkFolder() {
    if (fchdir(gHome) != 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The work folder (in TMPDIR, which fuzz/run.sh points into the build), and no standard
  // input: a list line "-" must not wait for a terminal.
  const char* Tmp = std::getenv("TMPDIR");
  std::string Template =
      std::string(Tmp != nullptr && *Tmp != '\0' ? Tmp : "/tmp") + "/norvane-fuzz-sha1-XXXXXX";
  if (mkdtemp(Template.data()) == nullptr) std::abort();
  gWork = open(Template.c_str(), O_RDONLY | O_DIRECTORY);
  gHome = open(".", O_RDONLY | O_DIRECTORY);
  const int Null = open("/dev/null", O_RDONLY);
  if (gWork < 0 || gHome < 0 || Null < 0 || dup2(Null, 0) < 0) std::abort();
  close(Null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::TAllocationCap Cap;
  TInWorkFolder Here;
  fuzz::TInput In(Data, Size);
  std::string Name = In.ShortText(100);
  std::string List = In.Rest();
  std::replace(Name.begin(), Name.end(), '/', '_');
  std::replace(List.begin(), List.end(), '/', '_');
  fuzz::Raises([&] { Check(List); });

  // The name as a file of its own (not one of the target's files, not a folder's name).
  if (Name.find('\0') != std::string::npos || Name.empty() || Name == "." || Name == ".." ||
      Name == "list" || Name == "-") {
    return 0;
  }
  const std::string Escaped = tool::EscapeName(Name);
  const auto Back = tool::UnescapeName(Escaped);
  FUZZ_CHECK(Back && *Back == Name);
  const std::string Contents = Name + List.substr(0, 64);
  WriteFile(Name, Contents);
  const std::string Line = (tool::NeedsEscape(Name) ? "\\" : "") + HexDigest(Contents) + "  " +
                           (tool::NeedsEscape(Name) ? Escaped : Name) + "\n";
  bool Matched = false;
  fuzz::Raises([&] { Matched = Check(Line); });
  FUZZ_CHECK(Matched);
  unlink(Name.c_str());
  return 0;
}
