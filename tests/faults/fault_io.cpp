// A preload library that makes one system call of a program fail: the call number
// NORVANE_FAULT_AT (counted from 1) among the program's file reads and writes (descriptors
// above 2), fsync, close, rename and mkostemp fails with EIO, and the library says so on
// standard error ("norvane-fault: <call> failed"). tool_faults_test.sh runs the tool under
// it for every call number.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>

namespace {

long gCall = 0;

// True when this call is the one to fail; reports it once.
bool Fails(const char* What) {
  static const long At = [] {
    const char* s = getenv("NORVANE_FAULT_AT");
    return s != nullptr ? atol(s) : 0L;
  }();
  if (++gCall != At) return false;
  char Message[96];
  const int n = snprintf(Message, sizeof Message, "norvane-fault: %s failed\n", What);
  if (n > 0) {
    using Write = ssize_t (*)(int, const void*, size_t);
    reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"))(2, Message, static_cast<size_t>(n));
  }
  errno = EIO;
  return true;
}

template <class F>
F Next(const char* Name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, Name));
}

}  // namespace

extern "C" {

ssize_t read(int Fd, void* Buffer, size_t Count) {
  static auto Real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (Fd > 2 && Fails("read")) return -1;
  return Real(Fd, Buffer, Count);
}

ssize_t pread(int Fd, void* Buffer, size_t Count, off_t Offset) {
  static auto Real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (Fd > 2 && Fails("pread")) return -1;
  return Real(Fd, Buffer, Count, Offset);
}

ssize_t pread64(int Fd, void* Buffer, size_t Count, off_t Offset) {
  static auto Real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  if (Fd > 2 && Fails("pread")) return -1;
  return Real(Fd, Buffer, Count, Offset);
}

ssize_t write(int Fd, const void* Buffer, size_t Count) {
  static auto Real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (Fd > 2 && Fails("write")) return -1;
  return Real(Fd, Buffer, Count);
}

int fsync(int Fd) {
  static auto Real = Next<int (*)(int)>("fsync");
  if (Fails("fsync")) return -1;
  return Real(Fd);
}

int close(int Fd) {
  static auto Real = Next<int (*)(int)>("close");
  if (Fd > 2 && Fails("close")) {
    Real(Fd);  // the descriptor is gone all the same, as after a real failure
    errno = EIO;
    return -1;
  }
  return Real(Fd);
}

int rename(const char* From, const char* To) {
  static auto Real = Next<int (*)(const char*, const char*)>("rename");
  if (Fails("rename")) return -1;
  return Real(From, To);
}

int mkostemp(char* Template, int Flags) {
  static auto Real = Next<int (*)(char*, int)>("mkostemp");
  if (Fails("mkostemp")) return -1;
  return Real(Template, Flags);
}

}  // extern "C"
