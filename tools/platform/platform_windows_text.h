// What the Windows files of tools/platform.h share: UTF-8 to UTF-16 and back (the tool's
// strings are UTF-8; the system calls take UTF-16), Windows error codes as errno values,
// and the console state that the control handler restores.
#pragma once

#include <cstdint>
#include <string>

namespace norvane::tool::platform::detail {

// False when Text is not valid UTF-8 (the name cannot be one that the system has).
bool ToWide(const std::string& Text, std::wstring& Wide);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::wstring& Wide);

// The errno value for a Windows error code (GetLastError), so that messages and checks
// are the same as on POSIX.
int ErrnoOf(unsigned long Code);

// Makes the console show UTF-8 output for the life of the process.
void UseUtf8Console();
// Puts back the console's input mode and code page if a prompt or StartUp changed them;
// called by the console control handler.
void RestoreConsole();

}  // namespace norvane::tool::platform::detail
