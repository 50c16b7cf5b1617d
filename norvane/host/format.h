// Message formatting: Format("Blowfish: Invalid key size - %d", {Size}).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "norvane/export.h"

namespace norvane {

// One argument of Format: an integer (for %d) or a text (for %s).
class FormatArg {
 public:
  FormatArg(int Value) : FIsText(false), FNumber(Value) {}
  FormatArg(long Value) : FIsText(false), FNumber(Value) {}
  FormatArg(long long Value) : FIsText(false), FNumber(Value) {}
  FormatArg(unsigned Value) : FIsText(false), FNumber(Value) {}
  FormatArg(std::string_view Value) : FIsText(true), FText(Value) {}
  FormatArg(const char* Value) : FIsText(true), FText(Value) {}
  FormatArg(const std::string& Value) : FIsText(true), FText(Value) {}

  bool IsText() const { return FIsText; }
  int64_t Number() const { return FNumber; }
  std::string_view Text() const { return FText; }

 private:
  bool FIsText;
  int64_t FNumber = 0;
  std::string_view FText;
};

// Replaces each %d and %s of Pattern by the next argument (an integer in decimal, or a
// text) and %% by %. A directive without a matching argument is kept as it stands.
NORVANE_API std::string Format(std::string_view Pattern, std::initializer_list<FormatArg> Args);

}  // namespace norvane
