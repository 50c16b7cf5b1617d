// Helpers of the codec's tests: the fixtures of tests/data/fixtures, whole inputs run
// through a writer or a reader in pieces of a given size.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "norvane/core/data_block.h"
#include "norvane/frontend/form_codec.h"

namespace norvane::test {

inline const std::string kFixtureKey = "fixture key 0123";
inline const uint8_t kFixtureIv[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// The fixtures' plain text of length n.
inline std::string FixtureText(size_t n) {
  std::string Text(n, '\0');
  for (size_t i = 0; i < n; ++i) Text[i] = static_cast<char>((i * 37 + 11) & 0xff);
  return Text;
}

inline std::string ReadFixture(const std::string& Name) {
  std::ifstream In(std::string(NORVANE_TEST_DATA_DIR) + "/fixtures/" + Name, std::ios::binary);
  if (!In) throw std::runtime_error("missing fixture " + Name);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Text through a writer (TByteFormWriter or TLineWriter) in pieces of Piece bytes.
template <class Writer>
std::string WriteAll(Writer& W, const std::string& Text, size_t Piece) {
  std::string Out;
  std::vector<char> Buffer(Writer::UpdateBound(Piece) + Writer::FinishBound);
  for (size_t At = 0; At < Text.size(); At += Piece) {
    const size_t n = Text.size() - At < Piece ? Text.size() - At : Piece;
    Out.append(Buffer.data(), W.Update(Text.data() + At, n, Buffer.data()));
  }
  Out.append(Buffer.data(), W.Finish(Buffer.data()));
  return Out;
}

// An input through a reader (TByteFormReader or TLineReader) in pieces of Piece bytes, with
// the input's end handed in first (the way of a source that can seek); the text, or the
// EFormatError raised.
template <class Reader>
std::string ReadAll(Reader& R, const std::string& In, size_t Piece, bool GiveTail = true) {
  std::string Out;
  std::vector<char> Buffer(Reader::UpdateBound(Piece));
  if (GiveTail) R.SetTail(In.data(), In.size());
  for (size_t At = 0; At < In.size(); At += Piece) {
    const size_t n = In.size() - At < Piece ? In.size() - At : Piece;
    Out.append(Buffer.data(), R.Update(In.data() + At, n, Buffer.data()));
  }
  R.Finish();
  return Out;
}

}  // namespace norvane::test
