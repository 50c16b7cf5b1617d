// Holds a file open without sharing it, as a virus scanner or the search indexer may for a
// moment, so that the Windows tests can show the tool waiting for it rather than failing.
// Usage: hold_file FILE READY MILLISECONDS: opens FILE (sharing nothing), creates READY,
// sleeps, closes FILE. Status 2 when FILE cannot be opened, 3 when READY cannot be created;
// either says why on the standard error, so that a run that ended without a word did not
// reach this program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: hold_file FILE READY MILLISECONDS\n", stderr);
    return 1;
  }
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot create %s (error %lu)\n", argv[2], GetLastError());
    CloseHandle(held);
    return 3;
  }
  CloseHandle(ready);
  Sleep(static_cast<DWORD>(std::atoi(argv[3])));
  CloseHandle(held);
  return 0;
}
