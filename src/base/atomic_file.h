// Replacing a file so that no reader ever sees half of it. No JNI here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vemo::files {

// Writes all `size` bytes to `fd`, going on after partial writes and interruptions; false
// (errno says why) when a write fails.
bool writeAll(int fd, const void* data, size_t size);

// Which step of writeFileAtomically failed; errno holds the cause.
enum class WriteFailure {
  kNone,              // written and in place
  kCreateTemporary,   // no temporary file could be made beside the target
  kWriteTemporary,    // setting its mode, writing, flushing or closing it failed
  kReplaceTarget,     // renaming it over the target failed
};

// Makes `path` hold exactly `size` bytes of `data`, with permission bits `mode` (set with
// fchmod, so the process's umask does not narrow them). The bytes go to a new temporary
// file in the same directory, which is flushed to disk and only then renamed over `path`.
// On any failure the temporary file is removed and whatever was at `path` stays as it was.
WriteFailure writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode);

}  // namespace vemo::files
