// Whether a file already holds given bytes, so that a writer can leave it as it is. No JNI
// here.
//
//   if (!fileHolds(path, bytes, size, 0444)) writeFileAtomically(path, bytes, size, 0444);
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vemo::files {

// True when `path` names a regular file (not through a symbolic link) with permission bits
// exactly `mode` that holds exactly `size` bytes of `data`. Reads the file in pieces, never
// more than one piece in memory, and stops at the first difference. False for anything else,
// a file that cannot be opened or read included; it never blocks on a FIFO and never
// writes. May throw std::bad_alloc (the piece's buffer).
bool fileHolds(const std::string& path, const void* data, size_t size, mode_t mode);

}  // namespace vemo::files
