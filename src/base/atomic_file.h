// Replacing a file so that no reader ever sees half of it. No JNI here.
//
//   DirectoryLock lock(path);                 // writers of `path` take turns
//   if (lock.held()) removeStaleTemporaries(path);
//   if (writeFileAtomically(path, bytes, size, 0444) != WriteFailure::kNone) ...
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "base/scoped_fd.h"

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
//
// The temporary file is close-on-exec from the moment it exists, so a child that another
// thread forks meanwhile never holds it open. Where the kernel and file system offer
// O_TMPFILE it has no name until it is written whole; elsewhere its name is `path`, a dot
// and six letters or digits. A process killed while writing can leave one of those names
// behind (removeStaleTemporaries).
WriteFailure writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode);

// How long DirectoryLock waits for the lock at most.
constexpr std::chrono::milliseconds kDirectoryLockWait{1000};

// An exclusive lock (flock) on the directory that holds `path`, held while this object
// lives; writers in this process and in others take turns under it. It ends with the
// process, so a temporary file found beside `path` while holding it, when every writer of
// `path` takes it, belongs to a writer that died. The lock is tried for `wait` at most:
// held() is false when the directory cannot be opened or locked in that time.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& path, std::chrono::milliseconds wait = kDirectoryLockWait);
  bool held() const { return held_; }

 private:
  ScopedFd directory_;
  bool held_ = false;
};

// Removes the temporary files that writeFileAtomically names beside `path` (the same name,
// a dot and six letters or digits), as a writer killed part way leaves them. Call it only
// while holding the DirectoryLock that every writer of `path` takes: otherwise it may
// remove the file of a writer at work. Files it cannot remove are left.
void removeStaleTemporaries(const std::string& path);

}  // namespace vemo::files
