// A program that uses the installed package: it enciphers a buffer in CBC with the
// package's own cipher, deciphers it again, and hashes the text with SHA-1.
#include <norvane/norvane.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void PrintHex(const char* Label, const unsigned char* Bytes, size_t Count) {
  std::printf("%s", Label);
  for (size_t i = 0; i < Count; ++i) std::printf("%02x", Bytes[i]);
  std::printf("\n");
}

}  // namespace

int main() {
  const std::string text = "Meet me at the usual place at ten.";
  // A real program reads the key from its user; this one is for the example only.
  const std::string key = "example-key";

  // In CBC the buffer holds the text filled with zero bytes to whole 8-byte blocks, and
  // one block more that receives the initialisation vector.
  const size_t blocks = (text.size() + 7) / 8;
  std::vector<unsigned char> buffer((blocks + 1) * 8, 0);
  std::memcpy(buffer.data(), text.data(), text.size());

  // A fresh vector for every message; all zero would mean "not set".
  unsigned char iv[8];
  std::random_device random;
  do {
    for (unsigned char& b : iv) b = static_cast<unsigned char>(random());
  } while (std::all_of(iv, iv + 8, [](unsigned char b) { return b == 0; }));

  norvane::TZavidizCipher cipher;
  cipher.CipherMode = norvane::cmCBC;
  cipher.InitVect = norvane::LoadDataBlock(iv);
  const int32_t count = static_cast<int32_t>(buffer.size());
  if (cipher.CipherBuffer(buffer.data(), count, key) != norvane::crOK) {
    std::fprintf(stderr, "enciphering failed\n");
    return 1;
  }
  PrintHex("enciphered: ", buffer.data(), buffer.size());

  if (cipher.DecipherBuffer(buffer.data(), count, key) != norvane::crOK ||
      std::memcmp(buffer.data(), text.data(), text.size()) != 0) {
    std::fprintf(stderr, "deciphering did not restore the text\n");
    return 1;
  }
  std::printf("deciphered: %s\n", text.c_str());

  norvane::TDCP_sha1 hash;
  hash.Init();
  hash.UpdateStr(text);
  unsigned char digest[20];
  hash.Final(digest);
  PrintHex("sha1: ", digest, sizeof digest);
  std::printf("library: %s %s\n", norvane::LibraryName(), norvane::PackageVersion());
  return 0;
}
