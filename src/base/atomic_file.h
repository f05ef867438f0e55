// Replacing a file so that no reader ever sees half of it. No JNI here.
//
//   removeStaleTemporaries(path);             // what writers killed part way left
//   if (writeFileAtomically(path, bytes, size, 0444) != WriteFailure::kNone) ...
//
// Writers need no lock of their own and never wait for one another: each works on a
// temporary file of its own and renames it over the target, and whichever rename comes
// last wins, whole. A process stopped or frozen part way (Android freezes cached apps)
// delays nobody.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_source.h"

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
  kReadSource,        // the source could not give all the bytes (errno is EIO)
};

// Makes `path` hold exactly `size` bytes of `data`, with permission bits `mode` (set with
// fchmod, so the process's umask does not narrow them). The bytes go to a new temporary
// file in the same directory, which is flushed to disk and only then renamed over `path`.
// On any failure the temporary file is removed and whatever was at `path` stays as it was.
// A rename replaces what the directory entry names: a symbolic link at `path` is replaced,
// not followed.
//
// The temporary file is close-on-exec from the moment it exists, so a child that another
// thread forks meanwhile never holds it open, and its writer holds an exclusive flock on it
// for as long as it exists, so removeStaleTemporaries can tell it from a dead writer's.
// Where the kernel and file system offer O_TMPFILE it has no name until it is written
// whole; elsewhere, and between naming and renaming, its name is one that isTemporaryName
// recognises.
WriteFailure writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode);

// The same with the bytes taken from `source` a piece at a time (byte_source.h), from its
// first byte on (it is restarted before each pass; a temporary file given up part way is
// written again from the start), so that a large file never needs to be in memory whole.
// A source that falls short is kReadSource, and then too whatever was at `path` stays.
WriteFailure writeFileAtomically(const std::string& path, ByteSource& source, size_t size, mode_t mode);

// Whether `name` (a file name, no directory) has the form of writeFileAtomically's
// temporary files: ".vemoCpp-", sixteen letters or digits, ".tmp". The prefix is the
// library's own and hides the file from a plain listing; no file of an app or a user is
// expected to carry it.
bool isTemporaryName(std::string_view name);

// Removes, from the directory that holds `path`, the temporary files that a writer killed
// part way left behind: regular files with a temporary's name whose writer is gone (no
// process holds their lock). A live writer's file, and every file of another name, is left
// as it is. Never waits: a file whose lock is held is skipped at once. Files it cannot
// remove are left.
void removeStaleTemporaries(const std::string& path);

}  // namespace vemo::files
