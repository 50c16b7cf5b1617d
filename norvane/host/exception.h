// The general exception class and its kinds. Every failure that the library raises is one
// of these; nothing else leaves the library except std::bad_alloc.
#pragma once

#include <exception>
#include <string>

#include "norvane/export.h"

namespace norvane {

class NORVANE_API Exception : public std::exception {
 public:
  explicit Exception(std::string Message);
  ~Exception() override;

  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override;

 private:
  std::string FMessage;
};

// Raised by the integer <-> decimal text conversions.
class NORVANE_API EConvertError : public Exception {
 public:
  using Exception::Exception;
  ~EConvertError() override;
};

// Stream failures: EReadError when fewer bytes than asked can be read, EWriteError when
// fewer can be written, EStreamError for the rest (seek, resize).
class NORVANE_API EStreamError : public Exception {
 public:
  using Exception::Exception;
  ~EStreamError() override;
};

class NORVANE_API EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EReadError() override;
};

class NORVANE_API EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EWriteError() override;
};

// A file that cannot be opened, or cannot be created.
class NORVANE_API EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EFOpenError() override;
};

class NORVANE_API EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EFCreateError() override;
};

}  // namespace norvane
