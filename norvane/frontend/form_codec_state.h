// The states of the byte form writer and reader behind their public classes
// (form_codec.h). The line writer and reader hold one of them inside their own state, so
// that each public object allocates once. Internal: not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "norvane/core/data_block.h"
#include "norvane/frontend/cipher_mode.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/zavidiz_cipher.h"

// The states' members stay out of the libraries' exports: the public classes' visibility
// would otherwise carry over to the classes nested in them.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && !defined(__CYGWIN__)
#define NORVANE_CODEC_STATE __attribute__((visibility("hidden")))
#else
#define NORVANE_CODEC_STATE
#endif

namespace norvane {

struct NORVANE_CODEC_STATE TByteFormWriter::TState {
  TState(const std::string& Key, TCipherMode Mode, const TDataBlock& InitVect, uint64_t TextLength);
  ~TState();  // wipes the held text and the chaining value
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  size_t Update(const void* Text, size_t Count, void* Out);
  size_t Finish(void* Out);

  TZavidizCipher Cipher;
  TDataBlock Feedback{};
  uint64_t Length;
  uint64_t Taken = 0;
  uint64_t Size = 0;
  uint8_t Held[FormBlockSize] = {};  // text of a block not yet whole
  size_t HeldCount = 0;
  bool HeaderOut = false;
  bool Finished = false;
};

struct NORVANE_CODEC_STATE TByteFormReader::TState {
  explicit TState(const std::string& Key);
  ~TState();  // wipes the held bytes and the chaining value
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  void SetInputSize(uint64_t Total);
  void SetTail(const void* Tail, size_t Count);
  size_t Update(const void* In, size_t Count, void* Out);
  bool NeedsIv() const { return HeaderRead && IsChainedMode(Mode) && !IvSet && Length > 0; }
  uint64_t IvOffset() const;
  bool FillChecksKey() const { return HeaderRead && norvane::FillChecksKey(Length); }
  void SetInitVect(const uint8_t Iv[FormIvSize]);
  void Finish();

  void ReadHeader();
  void CheckSize(uint64_t Total) const;
  size_t Data(const uint8_t* In, size_t Count, uint8_t* Out);
  void UseTail();
  [[noreturn]] void HeaderError(TFormatError Code, const std::string& Problem) const;

  TZavidizCipher Cipher;
  TDataBlock Feedback{};
  uint8_t Header[FormHeaderSize] = {};
  uint8_t Held[FormBlockSize] = {};   // enciphered bytes of a block not yet whole
  uint8_t IvGiven[FormIvSize] = {};   // handed in
  uint8_t TailKept[FormIvSize] = {};  // the input's last bytes, from SetTail
  size_t TailCount = 0;
  size_t HeldCount = 0;
  uint64_t Read = 0;       // input bytes taken
  uint64_t InputSize = 0;  // when known
  uint64_t DataDone = 0;   // data bytes deciphered
  uint64_t Size = 0;       // the form's size that the header announces
  int64_t Length = 0;
  size_t IvSeen = 0;  // bytes of the stored IV compared so far
  TCipherMode Mode = cmECB;
  bool HeaderRead = false;
  bool InputSizeKnown = false;
  bool IvSet = false;
  bool IvDiffers = false;
  bool FillZero = true;
  bool Dropped = false;  // data came without the IV
  bool Finished = false;
  bool InLine = false;  // inside a line reader: header problems name the line
};

}  // namespace norvane
