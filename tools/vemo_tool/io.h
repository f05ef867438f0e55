// Whole-file input and output for vemo-tool.
#pragma once

#include <string>

namespace vemo::tool {

// The whole content of `path`, or of standard input when `path` is "-".
// Throws ToolError naming the path when it cannot be read.
std::string readInput(const std::string& path);

// Who may read a file that the tool writes.
enum class Readers {
  kUsual,      // the usual mode of a new file: 0666 less the umask
  kOwnerOnly,  // 0600, for anything that holds a secret or gives one away (a bundle)
};

// Writes `content` to `path` through a temporary file in the same directory that is
// renamed over `path` only once it is written and flushed whole, so a failure never
// leaves a half-written file behind. The file gets the mode `readers` asks for, also when
// it replaces one of another mode. "-" writes to standard output.
void writeOutput(const std::string& path, const std::string& content, Readers readers);

// Whether other users may read `path` (never for "-").
bool readableByOthers(const std::string& path);

}  // namespace vemo::tool
