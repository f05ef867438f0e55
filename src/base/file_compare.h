// Whether a file already holds given bytes, so that a writer can leave it as it is. No JNI
// here.
//
//   switch (compareFile(path, source, size, 0444)) {
//     case Comparison::kHolds: ...          // nothing to write
//     case Comparison::kDiffers: ...        // write it (base/atomic_file.h)
//     case Comparison::kSourceFailed: ...   // the expected bytes could not be had
//   }
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "base/byte_source.h"

namespace vemo::files {

enum class Comparison {
  kHolds,         // a regular file with that mode and exactly those bytes
  kDiffers,       // anything else, a file that cannot be opened or read included
  kSourceFailed,  // the source could not give the bytes the file was compared with
};

// Compares `path` (a regular file, not reached through a symbolic link, with permission
// bits exactly `mode`) with the `size` bytes that `expected` gives from where it stands.
// Reads the file and the source a piece at a time and stops at the first difference, so
// that a file of another size or mode costs no read of the source at all. It never blocks
// on a FIFO and never writes. May throw std::bad_alloc (the piece's buffer).
Comparison compareFile(const std::string& path, ByteSource& expected, size_t size, mode_t mode);

}  // namespace vemo::files
