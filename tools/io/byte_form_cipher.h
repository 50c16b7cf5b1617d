// The byte form's data enciphered and deciphered chunk by chunk through the library's
// buffer operations (CipherBuffer, DecipherBuffer), with the mode's feedback carried from
// one chunk to the next, so that a file of any size passes through fixed memory at the
// buffers' speed and gives exactly the bytes of the stream operations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace norvane {
class TZavidizCipher;
}

namespace norvane::tool {

class Input;
class Progress;

using ByteSink = std::function<void(const uint8_t* Data, size_t Count)>;

// Enciphers the Length bytes of In (filled with zero bytes to whole blocks) under the
// cipher's mode and InitVect, and hands the blocks to Out, then the vector in the chained
// modes. The key is set on Cipher already.
void EncipherData(TZavidizCipher& Cipher, const std::string& Key, Input& In, int64_t Length,
                  const ByteSink& Out, Progress& Shown);

// Deciphers the byte form in In (its header checked already: Length bytes of text, the
// cipher's mode set) and hands the first Length bytes of the text to Out. Returns false
// when the fill bytes of the last block did not decipher to zero.
bool DecipherData(TZavidizCipher& Cipher, const std::string& Key, Input& In, int64_t Length,
                  const ByteSink& Out, Progress& Shown);

}  // namespace norvane::tool
