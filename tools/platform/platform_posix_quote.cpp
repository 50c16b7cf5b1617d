// Names in messages, quoted as coreutils quotes them (its shell-escape style with colons
// quoted), so that a name with a line break or an unprintable byte still gives one line.
#include <cwchar>
#include <cwctype>

#include "platform/platform.h"

namespace norvane::tool::platform {
namespace {

enum class Kind {
  Plain,        // needs no quotes
  Quoted,       // needs quotes; fine inside double quotes too
  ShellOnly,    // needs quotes; special inside double quotes
  SingleQuote,  // the quote itself
  Unprintable,  // written as $'...'
};

Kind AsciiKind(unsigned char C, bool First) {
  if (C < 0x20 || C == 0x7f) return Kind::Unprintable;
  if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9')) {
    return Kind::Plain;
  }
  switch (C) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ']':
    case '_':
    case '{':
    case '}':
    case '@':
      return Kind::Plain;
    case '#':
    case '~':
      return First ? Kind::Quoted : Kind::Plain;
    case ' ':
    case ':':
      return Kind::Quoted;
    case '\'':
      return Kind::SingleQuote;
    default:
      return Kind::ShellOnly;
  }
}

void AppendEscape(std::string& Out, unsigned char C) {
  static const char kLetters[] = "abtnvfr";  // codes 7 to 13
  Out += '\\';
  if (C >= 7 && C <= 13) {
    Out += kLetters[C - 7];
    return;
  }
  Out += static_cast<char>('0' + ((C >> 6) & 7));
  Out += static_cast<char>('0' + ((C >> 3) & 7));
  Out += static_cast<char>('0' + (C & 7));
}

struct Unit {
  size_t Length;
  Kind What;
};

// The character at Name[At]: one byte, or a multibyte character of the locale.
Unit NextUnit(const std::string& Name, size_t At, std::mbstate_t& State) {
  unsigned char c = static_cast<unsigned char>(Name[At]);
  if (c < 0x80) return {1, AsciiKind(c, At == 0)};
  wchar_t wide;
  size_t n = std::mbrtowc(&wide, Name.data() + At, Name.size() - At, &State);
  if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
    State = std::mbstate_t{};
    return {1, Kind::Unprintable};
  }
  if (!std::iswprint(static_cast<wint_t>(wide))) return {n, Kind::Unprintable};
  return {n, Kind::Plain};
}

}  // namespace

std::string QuoteName(const std::string& Name) {
  if (Name.empty()) return "''";
  bool needQuotes = false, singleQuote = false, doubleQuotesFit = true;
  std::mbstate_t state{};
  for (size_t i = 0; i < Name.size();) {
    Unit unit = NextUnit(Name, i, state);
    needQuotes = needQuotes || unit.What != Kind::Plain;
    singleQuote = singleQuote || unit.What == Kind::SingleQuote;
    doubleQuotesFit =
        doubleQuotesFit && unit.What != Kind::ShellOnly && unit.What != Kind::Unprintable;
    i += unit.Length;
  }
  if (!needQuotes) return Name;
  if (singleQuote && doubleQuotesFit) return "\"" + Name + "\"";
  std::string out = "'";
  bool inEscape = false;  // inside $'...'
  state = std::mbstate_t{};
  for (size_t i = 0; i < Name.size();) {
    Unit unit = NextUnit(Name, i, state);
    if (unit.What == Kind::Unprintable) {
      if (!inEscape) out += "'$'";
      inEscape = true;
      for (size_t k = 0; k < unit.Length; ++k) {
        AppendEscape(out, static_cast<unsigned char>(Name[i + k]));
      }
    } else {
      if (inEscape) out += "''";
      inEscape = false;
      if (unit.What == Kind::SingleQuote) {
        out += "'\\''";
      } else {
        out.append(Name, i, unit.Length);
      }
    }
    i += unit.Length;
  }
  out += '\'';
  return out;
}

}  // namespace norvane::tool::platform
