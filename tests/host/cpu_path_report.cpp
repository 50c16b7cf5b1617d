// Prints the path of every algorithm as the shipped library reports it, after a run of each
// algorithm, and exits with 1 unless the line holds every argument: the tests start it with
// NORVANE_CPU_DISABLE set and name the paths that must follow.
#include <cstdio>
#include <cstring>
#include <string>

#include "norvane/norvane.h"

int main(int argc, char** argv) {
  // Each algorithm once, so that the paths are the ones the calls took.
  norvane::TVeskCipher Cipher;
  Cipher.SetStringKey("a key of the own cipher");
  Cipher.Encipher(norvane::TDataBlock{{1, 2, 3, 4}});
  norvane::TDCP_sha1 Hash;
  Hash.Init();
  uint8_t Digest[20];
  Hash.Final(Digest);
  const std::string Paths = norvane::CpuPaths();
  std::printf("%s\n", Paths.c_str());
  for (int i = 1; i < argc; ++i) {
    if (Paths.find(argv[i]) == std::string::npos) {
      std::printf("missing: %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
