// Whole-file input and output for vemo-tool.
#pragma once

#include <cstddef>
#include <string>

namespace vemo::tool {

// The whole content of `path`, or of standard input when `path` is "-", refused (ToolError
// naming the path and `limit`) when it holds more than `limit` bytes: a regular file by its
// size, before anything is read; anything else (a pipe, a device such as /dev/zero) once
// `limit` + 1 bytes have come. `what` names the content in that message ("a bundle").
// Throws ToolError naming the path when it cannot be read.
std::string readInput(const std::string& path, size_t limit, const char* what);

// Who may read a file that the tool writes.
enum class Readers {
  kUsual,      // the usual mode of a new file: 0666 less the umask
  kOwnerOnly,  // 0600, for anything that holds a secret or gives one away (a bundle)
};

// Writes `content` to `path`, or to standard output when `path` is "-".
//
// A path is written only where a regular file may be, as a shell redirection would write:
// a new file in a directory the user may write, or an existing regular file (also through
// a symbolic link, which stays) that the user may write. A directory, a device (/dev/null,
// /dev/full), a FIFO, a socket, a symbolic link to nothing or a file the user may not write
// is refused with a ToolError that says so, and nothing is touched. The content goes to a
// temporary file beside the target (base/atomic_file.h) that is renamed over it only once
// it is written and flushed whole, so a failure never leaves a half-written file behind;
// first, the temporary files that a killed run left in that directory are removed. The
// file gets the mode `readers` asks for, also when it replaces one of another mode.
//
// Standard output is written in full or the ToolError says why (a full device, a closed
// descriptor).
void writeOutput(const std::string& path, const std::string& content, Readers readers);

// Whether other users may read the regular file `path` (never for "-" or a device).
bool readableByOthers(const std::string& path);

}  // namespace vemo::tool
