// Prints the path of every algorithm as the shipped library reports it, after a run of each
// algorithm, and the names it refused of NORVANE_CPU_DISABLE and NORVANE_CPU_PATH; the tests
// start it with those variables set. Each argument is a check, and the status is 1 when one
// fails:
//   "sha1=portable"    the paths line holds the text
//   "refused:TEXT"     a refused line holds TEXT
//   "refused:"         nothing was refused
//   "forced:sha1=bmi"  the path the variable names was taken; where this build or processor
//                      cannot run it (the library refuses it too), the status is 77 (skip)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "norvane/norvane.h"

namespace {

bool Forced(const std::string& Paths, const std::string& Refused, const char* Entry) {
  const char* Equals = std::strchr(Entry, '=');
  if (Equals == nullptr) return false;
  if (Paths.find(Entry) != std::string::npos) return true;
  const std::string Name(Entry, Equals);
  norvane::TCpuAlgorithm Algorithm = norvane::caVesk;
  if (Name == "sha1") Algorithm = norvane::caSha1;
  if (Name == "blowfish") Algorithm = norvane::caBlowfish;
  if (norvane::SetCpuPath(Algorithm, Equals + 1)) return false;  // runnable, yet not taken
  if (Refused.find(std::string("\"") + Entry + "\"") == std::string::npos) {
    std::printf("not taken and not refused: %s\n", Entry);
    return false;
  }
  std::printf("this build or processor cannot run %s\n", Entry);
  std::exit(77);
}

}  // namespace

int main(int argc, char** argv) {
  // Each algorithm once, so that the paths are the ones the calls took.
  norvane::TVeskCipher Cipher;
  Cipher.SetStringKey("a key of the own cipher");
  Cipher.Encipher(norvane::TDataBlock{{1, 2, 3, 4}});
  norvane::TDCP_sha1 Hash;
  Hash.Init();
  uint8_t Digest[20];
  Hash.Final(Digest);
  norvane::TDCP_blowfish Blowfish(nullptr);
  Blowfish.Init("a Blowfish key", 14 * 8, nullptr);
  uint8_t Block[8] = {};
  Blowfish.EncryptECBBlocks(Block, Block, 1);
  const std::string Paths = norvane::CpuPaths();
  const std::string Refused = norvane::CpuNamesRefused();
  std::printf("%s\n%s", Paths.c_str(), Refused.c_str());
  int Status = 0;
  for (int i = 1; i < argc; ++i) {
    const char* Check = argv[i];
    bool Holds;
    if (std::strncmp(Check, "refused:", 8) == 0) {
      Holds = Check[8] == '\0' ? Refused.empty() : Refused.find(Check + 8) != std::string::npos;
    } else if (std::strncmp(Check, "forced:", 7) == 0) {
      Holds = Forced(Paths, Refused, Check + 7);
    } else {
      Holds = Paths.find(Check) != std::string::npos;
    }
    if (!Holds) {
      std::printf("missing: %s\n", Check);
      Status = 1;
    }
  }
  return Status;
}
