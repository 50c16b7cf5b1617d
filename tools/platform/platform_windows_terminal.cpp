// The key prompt on the console (CONIN$ and CONOUT$, whatever standard input and output
// are), with echo off while the key is typed; the console control handler of
// platform_windows.cpp puts the input mode back when Ctrl-C, Ctrl-Break or closing the
// console ends the process during a prompt.
#include <windows.h>

#include <cstdlib>

#include "base/secret.h"
#include "platform/platform.h"
#include "platform/platform_windows_text.h"

namespace norvane::tool::platform {

namespace {

// Set while a prompt has echo off, read by the control handler's thread.
HANDLE volatile gPromptInput = INVALID_HANDLE_VALUE;
DWORD volatile gSavedMode = 0;
UINT gSavedOutputCodePage = 0;

void WriteConsoleText(HANDLE Out, const std::wstring& Text) {
  DWORD written;
  if (!Text.empty())
    WriteConsoleW(Out, Text.data(), static_cast<DWORD>(Text.size()), &written, nullptr);
}

extern "C" void RestoreCodePageAtExit() {
  if (gSavedOutputCodePage != 0) SetConsoleOutputCP(gSavedOutputCodePage);
}

}  // namespace

void detail::UseUtf8Console() {
  DWORD mode;
  if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) &&
      !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    return;
  }
  UINT current = GetConsoleOutputCP();
  if (current == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  gSavedOutputCodePage = current;
  std::atexit(RestoreCodePageAtExit);
}

void detail::RestoreConsole() {
  HANDLE input = gPromptInput;
  if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, gSavedMode);
  RestoreCodePageAtExit();
}

struct Terminal::Impl {
  HANDLE In = INVALID_HANDLE_VALUE;
  HANDLE Out = INVALID_HANDLE_VALUE;
};

Terminal::Terminal(std::unique_ptr<Impl> State) : FImpl(std::move(State)) {}

Terminal::~Terminal() {
  if (!FImpl) return;
  if (FImpl->In != INVALID_HANDLE_VALUE) CloseHandle(FImpl->In);
  if (FImpl->Out != INVALID_HANDLE_VALUE) CloseHandle(FImpl->Out);
}

std::unique_ptr<Terminal> Terminal::OpenControlling() {
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                          0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return nullptr;
  DWORD mode;
  if (!GetConsoleMode(in, &mode)) {
    CloseHandle(in);
    return nullptr;
  }
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                           0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return nullptr;
  }
  auto state = std::make_unique<Impl>();
  state->In = in;
  state->Out = out;
  return std::unique_ptr<Terminal>(new Terminal(std::move(state)));
}

bool Terminal::ReadHidden(const std::string& Prompt, std::string& Line, size_t MaxLength) {
  std::wstring prompt;
  if (!detail::ToWide(Prompt, prompt)) prompt.assign(Prompt.begin(), Prompt.end());
  WriteConsoleText(FImpl->Out, prompt);
  DWORD current = 0;
  bool haveMode = GetConsoleMode(FImpl->In, &current) != 0;
  if (haveMode) {
    gSavedMode = current;
    gPromptInput = FImpl->In;
    // Line editing and Ctrl-C stay; only the echo goes.
    SetConsoleMode(FImpl->In, (current & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                                  ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  }
  std::wstring typed;
  bool any = false, ended = false;
  while (!ended) {
    wchar_t chunk[64];
    DWORD n = 0;
    if (!ReadConsoleW(FImpl->In, chunk, 64, &n, nullptr) || n == 0) break;
    any = true;
    for (DWORD i = 0; i < n; ++i) {
      if (chunk[i] == L'\n') {
        ended = true;
        break;
      }
      // Ctrl-Z at the start of a line is the console's end of input.
      if (chunk[i] == 0x1a && typed.empty()) {
        ended = true;
        any = false;
        break;
      }
      typed.push_back(chunk[i]);
    }
    WipeBytes(chunk, sizeof chunk);
  }
  if (haveMode) {
    SetConsoleMode(FImpl->In, current);
    gPromptInput = INVALID_HANDLE_VALUE;
  }
  // The line end that the echo did not show.
  WriteConsoleText(FImpl->Out, L"\r\n");
  if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
  Line = detail::ToUtf8(typed);
  WipeBytes(typed.data(), typed.capacity() * sizeof(wchar_t));
  if (Line.size() > MaxLength) Line.resize(MaxLength);
  return any;
}

}  // namespace norvane::tool::platform
