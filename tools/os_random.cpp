/*
 * Fills a buffer from getrandom and turns to /dev/urandom only when the kernel lacks that call;
 * other failures, save an interrupted call, go to Fail.
 */
#include "os_random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_status.h"

namespace norvane::tool {
namespace {

bool FromDevice(unsigned char* p, size_t Count) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (Count > 0) {
    ssize_t n = read(fd, p, Count);
    if (n < 0 && errno == EINTR) continue;
    // End of file counts as failure too, since a partly filled buffer must not pass for random
    // bytes.
    if (n <= 0) {
      close(fd);
      return false;
    }
    p += n;
    Count -= static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

}  // namespace

void OsRandomBytes(void* Buffer, size_t Count) {
  unsigned char* p = static_cast<unsigned char*>(Buffer);
  while (Count > 0) {
    ssize_t n = getrandom(p, Count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == ENOSYS && FromDevice(p, Count)) return;
      Fail(ExitStatus::IoError,
           std::string("cannot read the system's random source: ") + std::strerror(errno));
    }
    // getrandom may return fewer bytes than asked, so the loop goes on with the rest.
    p += n;
    Count -= static_cast<size_t>(n);
  }
}

}  // namespace norvane::tool
