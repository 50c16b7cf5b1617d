// The library's buffer call as a process of its own, for the tool benchmark's rows that
// compare whole processes: reads FILE from OFFSET into memory, then one CipherBuffer
// (enc) or DecipherBuffer (dec) over its whole blocks in MODE (a TCipherMode ordinal),
// under the benchmark's key.
//   tool_buffer_call enc|dec MODE FILE OFFSET
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "norvane/core/data_block.h"
#include "norvane/frontend/zavidiz_cipher.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  std::FILE* file = std::fopen(argv[3], "rb");
  if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) return 2;
  const long size = std::ftell(file);
  const long offset = std::atol(argv[4]);
  if (size < offset || std::fseek(file, offset, SEEK_SET) != 0) return 2;
  std::vector<char> data(static_cast<size_t>(size - offset));
  if (std::fread(data.data(), 1, data.size(), file) != data.size()) return 2;
  std::fclose(file);
  norvane::TZavidizCipher cipher;
  cipher.CipherMode = static_cast<norvane::TCipherMode>(std::atoi(argv[2]));
  const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  cipher.InitVect = norvane::LoadDataBlock(iv);
  const auto count = static_cast<int32_t>(data.size() / 8 * 8);
  const bool enciphering = std::strcmp(argv[1], "enc") == 0;
  const norvane::TCipherResult result =
      enciphering ? cipher.CipherBuffer(data.data(), count, "tool-bench-key")
                  : cipher.DecipherBuffer(data.data(), count, "tool-bench-key");
  return result == norvane::crOK ? 0 : 1;
}
