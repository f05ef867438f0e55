// Whole-file input and output for vemo-tool.
#pragma once

#include <string>

namespace vemo::tool {

// The whole content of `path`, or of standard input when `path` is "-".
// Throws ToolError naming the path when it cannot be read.
std::string readInput(const std::string& path);

// Writes `content` to `path` through a temporary file in the same directory that is
// renamed over `path` only once it is written and flushed whole, so a failure never
// leaves a half-written file behind. "-" writes to standard output.
void writeOutput(const std::string& path, const std::string& content);

// Whether other users may read `path` (never for "-").
bool readableByOthers(const std::string& path);

}  // namespace vemo::tool
