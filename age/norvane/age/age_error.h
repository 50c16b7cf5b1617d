// The failure that the writer's parts throw, with the C interface's status code beside the
// message; the C interface turns it into its per-thread error.
#pragma once

#include <stdexcept>
#include <string>

namespace norvane::age {

class TAgeError : public std::runtime_error {
 public:
  TAgeError(int Code, const std::string& Message) : std::runtime_error(Message), FCode(Code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

[[noreturn]] inline void Throw(int Code, const std::string& Message) {
  throw TAgeError(Code, Message);
}

}  // namespace norvane::age
