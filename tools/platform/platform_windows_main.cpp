// The tool's entry point on Windows: the command line arrives as UTF-16 (wmain, linked
// with -municode) and is converted once to UTF-8, which every other part of the tool takes;
// main() of main.cpp is compiled as NorvaneMain on Windows.
#include <cwchar>
#include <string>
#include <vector>

#include "base/secret.h"
#include "platform/platform_windows_text.h"

int NorvaneMain(int argc, char** argv);

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    // A word may hold a key (--key): the UTF-16 copies are wiped as soon as it is converted,
    // and the option parser wipes the key's bytes in the UTF-8 word once it has taken them.
    std::wstring wide(argv[i]);
    arguments.push_back(norvane::tool::platform::detail::ToUtf8(wide));
    norvane::tool::WipeBytes(wide.data(), wide.size() * sizeof(wchar_t));
    norvane::tool::WipeBytes(argv[i], std::wcslen(argv[i]) * sizeof(wchar_t));
  }
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return NorvaneMain(argc, pointers.data());
}
