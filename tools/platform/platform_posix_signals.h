// What the POSIX signal handler of platform_posix.cpp shares with the terminal code.
#pragma once

namespace norvane::tool::platform::detail {

// Puts back the terminal settings that ReadHidden changed, if a prompt is open; safe to
// call from a signal handler.
void RestoreTerminalFromSignal();

}  // namespace norvane::tool::platform::detail
