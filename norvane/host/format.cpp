/*
 * Copies the pattern in one pass, splicing in the arguments through a cursor that moves on after
 * each one used.
 */
#include "norvane/host/format.h"

#include "norvane/host/convert.h"

namespace norvane {

std::string Format(std::string_view Pattern, std::initializer_list<FormatArg> Args) {
  std::string Result;
  Result.reserve(Pattern.size() + 16);
  auto Next = Args.begin();
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const char c = Pattern[i];
    if (c != '%' || i + 1 == Pattern.size()) {
      Result += c;
      continue;
    }
    const char Directive = Pattern[i + 1];
    if (Directive == '%') {
      Result += '%';
      ++i;
    } else if ((Directive == 'd' || Directive == 's') && Next != Args.end()) {
      Result += Next->IsText() ? std::string(Next->Text()) : IntToStr(Next->Number());
      ++Next;
      ++i;
    } else {
      // Only the '%' is copied here; the next pass copies the character after it, so "%x" comes
      // out unchanged.
      Result += c;
    }
  }
  return Result;
}

}  // namespace norvane
