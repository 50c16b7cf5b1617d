#include "platform/os_random.h"

#include "base/exit_status.h"
#include "platform/platform.h"

namespace norvane::tool {

void OsRandomBytes(void* Buffer, size_t Count) {
  int error = 0;
  if (!platform::RandomBytes(Buffer, Count, error)) {
    Fail(ExitStatus::IoError,
         "cannot read the system's random source: " + platform::ErrorText(error));
  }
}

}  // namespace norvane::tool
