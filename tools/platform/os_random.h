// Random bytes from the operating system's source (getrandom, or /dev/urandom).
#pragma once

#include <cstddef>

namespace norvane::tool {

// Fills Count bytes; raises ToolError (IoError) when the source cannot be read.
void OsRandomBytes(void* Buffer, size_t Count);

}  // namespace norvane::tool
