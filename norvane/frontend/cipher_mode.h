// TCipherMode and TCipherResult: the front end's modes of operation and result codes.
#pragma once

#include <cstdint>

namespace norvane {

// The ordinals are stored in the header of enciphered strings; ECB is 1, not 0. Any other
// value can be stored in a TZavidizCipher's CipherMode: the buffer and stream operations
// then set the key, process nothing and return crOK.
enum TCipherMode : uint8_t { cmOFB = 0, cmECB = 1, cmCFB = 2, cmCBC = 3 };

// What a buffer or stream operation reports instead of raising.
enum TCipherResult : uint8_t {
  crOK = 0,            // the data was processed
  crMinSizeError = 1,  // fewer than 8 bytes to process; nothing done, key not set
  crModSizeError = 2,  // not a multiple of 8 bytes; nothing done, key not set
  crFailure = 3        // a failure was caught while processing; data may be partly done
};

}  // namespace norvane
