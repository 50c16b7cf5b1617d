/*
 * Stores the message that what() hands out as a pointer valid while the exception lives, and
 * defines the classes' virtual destructors out of line.
 */
#include "norvane/host/exception.h"

#include <utility>

namespace norvane {

Exception::Exception(std::string Message) : FMessage(std::move(Message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept {
  return FMessage.c_str();
}

EConvertError::~EConvertError() = default;
EStreamError::~EStreamError() = default;
EReadError::~EReadError() = default;
EWriteError::~EWriteError() = default;
EFOpenError::~EFOpenError() = default;
EFCreateError::~EFCreateError() = default;

}  // namespace norvane
