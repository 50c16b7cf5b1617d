// Known answers of the own cipher, frozen from a reviewed run of tests/core/vesk_model.py,
// an independent model written from the cipher's description. Never regenerate them from
// the code under test.
#pragma once

#include <cstdint>

namespace norvane::test {

struct KnownKey {
  const char* Key;
  int32_t SubKeys[16];
  // Plain and cipher blocks as hex of their 8 bytes, in data order.
  const char* Blocks[3][2];
};

inline constexpr KnownKey kKnownKeys[] = {
    {"secret",
     {0xEDDB45, 0xE742C9, 0x4480A8, 0x4E4BF2, 0x538889, 0x37845A, 0x136FCC, 0xAB0528, 0x9747B1,
      0x3829A5, 0x1A621B, 0x55868C, 0x1A58F6, 0x417C59, 0xEDCDE2, 0x61601E},
     {{"0000000000000000", "bdab50eded9e2c66"},
      {"0102030405060708", "21414bba3b45598e"},
      {"6e6f7276616e6521", "f2d23d73a27cd8ec"}}},
    {"Zavidiz key 24 chars!!!!",
     {0x48CB23, 0x06CE87, 0x03AAF6, 0x699939, 0x53AB3A, 0x65C5B1, 0x446D78, 0x3311E9, 0xFEABC2,
      0x303B9A, 0xB2DF4D, 0x0623F4, 0xF20819, 0x0B5919, 0xE42886, 0xD15205},
     {{"0000000000000000", "7fd98bdfd7fc9bfe"},
      {"0102030405060708", "5db476fb80c871a1"},
      {"6e6f7276616e6521", "d620aaafb171fabf"}}},
    {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
     {0x88F49E, 0x5A3B50, 0x97C275, 0xF9745D, 0x5A42B7, 0x0430B1, 0xED2859, 0x16E430, 0xF2900C,
      0x59032B, 0x3EC6E9, 0xE53416, 0x6DDAEF, 0x3D7D04, 0x933C38, 0xFA14E2},
     {{"0000000000000000", "d63fe9d5b641ed5f"},
      {"0102030405060708", "86020d2765bb917a"},
      {"6e6f7276616e6521", "b4299bc768a72984"}}},
    {"0123456789abcdefghij",
     {0xD343C4, 0x421AAD, 0x702F5D, 0x5E158B, 0x84390E, 0xF6E6E8, 0x46BFF7, 0x5C0F06, 0x8B2B52,
      0x7DB6C5, 0x452094, 0x386425, 0x48745F, 0x7D2163, 0xB9F5D7, 0xB7D471},
     {{"0000000000000000", "cff35157406304d3"},
      {"0102030405060708", "1f71a59fb2350e49"},
      {"6e6f7276616e6521", "37a2860355bf6238"}}},
    // Bytes from 0x80 up (UTF-8 and two raw bytes): negative as char on x86-64, not on
    // 64-bit ARM; the key's bytes count, not the signedness of char.
    {"\xc3\xa9t\xc3\xa9 \xff\x80 cl\xe9",
     {0xDAE1C1, 0xC0D96D, 0xD16C3B, 0xC219C6, 0x05A636, 0xFEA562, 0x7293EE, 0x74E19A, 0x794A5E,
      0x9D8299, 0x8F5321, 0xD595B3, 0x06BC9F, 0x79AF34, 0xE6776F, 0xAC1636},
     {{"0000000000000000", "1f24ade03bab2b49"},
      {"0102030405060708", "8c85131217309bcb"},
      {"6e6f7276616e6521", "19c2efd4f32e55e3"}}},
};

// Under the sixteen zero subkeys of a fresh cipher.
inline constexpr const char* kNoKeyBlock[2] = {"0102030405060708", "1d9db774c832a960"};

}  // namespace norvane::test
