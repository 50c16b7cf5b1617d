// TZavidizCipher: the front end of the block cipher. It enciphers buffers and streams in
// place in one of four modes and turns a text into one printable line and back.
#pragma once

#include <cstdint>
#include <string>

#include "norvane/core/data_block.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/export.h"
#include "norvane/frontend/cipher_mode.h"
#include "norvane/host/memory_stream.h"
#include "norvane/host/stream.h"

namespace norvane {

class NORVANE_API TZavidizCipher : public TVeskCipher {
 public:
  // The mode of every operation; DecipherString overwrites it with the line's mode.
  TCipherMode CipherMode = cmECB;
  // The IV for enciphering in CBC, CFB and OFB. All zero means "not set", and such an IV is
  // never used to encipher.
  TDataBlock InitVect{};

  TZavidizCipher();

  // The four operations below set Key only once the size checks have passed: fewer than 8
  // bytes give crMinSizeError, a count that is not a multiple of 8 crModSizeError, and in
  // both cases nothing is touched, not even the key. An invalid key always leaves as its
  // exception. In CBC, CFB and OFB the data is followed by the IV in clear.

  // Enciphers Count bytes in place. In a chained mode the last 8 bytes are a slot that
  // receives InitVect; an unset InitVect gives crFailure and leaves the buffer as it was.
  TCipherResult CipherBuffer(void* Buffer, int32_t Count, const std::string& Key);
  // Deciphers Count bytes in place. In a chained mode the IV is taken from the last 8
  // bytes, which stay in the buffer. A failure while processing gives crFailure.
  TCipherResult DecipherBuffer(void* Buffer, int32_t Count, const std::string& Key);
  // Enciphers the stream from its position to its end, in place; in a chained mode appends
  // InitVect. Catches nothing: an unset IV and stream errors leave as exceptions.
  TCipherResult CipherStream(TStream& Stream, const std::string& Key);
  // Deciphers the stream from its position to its end, in place; in a chained mode takes
  // the IV from the last 8 bytes and cuts them off. A failure after the key was set is
  // caught and gives crFailure.
  TCipherResult DecipherStream(TStream& Stream, const std::string& Key);

  // One printable line for Text, enciphered in CipherMode (with InitVect in a chained
  // mode); the empty line for an empty text. Raises, in this order, for a text too long for
  // the format, an invalid key, a CipherMode outside the four modes (no subkeys are then
  // computed) and, in a chained mode, an unset InitVect. See docs/string-format.md.
  std::string CipherString(const std::string& Text, const std::string& Key);
  // The line's bytes deciphered: the text, the zero bytes that filled its last block, and
  // one more character of code 0. Sets CipherMode from the line. With Filter, characters
  // outside ";".."z" after the header's "." are dropped first.
  std::string DecipherString(const std::string& Text, const std::string& Key, bool Filter);
  // As DecipherString, but returns exactly the original text, cut to the length stored in
  // the line. Raises when the data could not be deciphered (not whole blocks) or the
  // stored length does not fit it (a damaged line). The header is not enciphered, so a
  // wrong key is not detected: it gives other bytes of the same length.
  std::string DecipherText(const std::string& Text, const std::string& Key, bool Filter);

 private:
  // The codec runs the mode engine piece by piece (form_codec.h).
  friend class TByteFormWriter;
  friend class TByteFormReader;

  // The engine of the modes, shared by every operation (mode_engine.h); a member so that it
  // reaches the cipher's multi-block entry points.
  struct TModeEngine;

  // True when InitVect is set; otherwise raises (it never returns false).
  bool CheckInitVect();
  // The printable line for Count bytes; Size goes into the line's header as it is.
  std::string Bin2Str(const uint8_t* Bytes, size_t Count, int32_t Size);
  // Decodes a printable line into Stream, written from its position.
  void Str2Bin(const std::string& Text, TMemoryStream& Stream);
  // The common part of DecipherString and DecipherText: decodes and deciphers Text into
  // Stream and returns DecipherStream's result; false when the filter left no data.
  bool DecodeAndDecipher(const std::string& Text, const std::string& Key, bool Filter,
                         TMemoryStream& Stream, TCipherResult& Result);
};

}  // namespace norvane
