#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/scoped_fd.h"

namespace vemo::files {
namespace {

// ".vemoCpp-" + sixteen letters or digits + ".tmp".
constexpr std::string_view kTemporaryPrefix = ".vemoCpp-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kRandomLength = 16;
constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr uint64_t kNameCharacterCount = sizeof kNameCharacters - 1;
// As many names as mkstemp tries before it gives up.
constexpr int kNameAttempts = 100;

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A new candidate on each call: the process, the time and a counter, mixed. Names only
// need to differ; creating or linking with a name that exists fails, and the next one
// is tried.
std::string candidateName(const std::string& directory) {
  static std::atomic<uint64_t> calls{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = (static_cast<uint64_t>(getpid()) << 40) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               static_cast<uint64_t>(now.tv_nsec) ^ (calls.fetch_add(1) * 0x9E3779B97F4A7C15u);
  std::string name = directory + '/';
  name += kTemporaryPrefix;
  for (size_t i = 0; i < kRandomLength; ++i) {
    // The finaliser of splitmix64 (every input bit reaches every output bit), once for
    // each pair of characters' worth of fresh bits.
    if (i % 8 == 0) {
      x += 0x9E3779B97F4A7C15u;
      x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
      x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
      x ^= x >> 31;
    }
    name += kNameCharacters[(x >> ((i % 8) * 6)) % kNameCharacterCount];
  }
  name += kTemporarySuffix;
  return name;
}

// Removes the temporary file, keeping the errno of the step that failed.
void removeKeepingErrno(const std::string& temporary) {
  const int error = errno;
  unlink(temporary.c_str());
  errno = error;
}

// The writer's lock on its own temporary file, never waited for. True when the writer
// holds it, and also where the file system offers no flock at all (no sweeper can take the
// lock there either, so nothing there is ever removed as stale); false when another
// process holds it: a sweeper that found the new name before its writer locked it.
bool lockAsWriter(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return errno != EWOULDBLOCK;
  }
}

// Whether the file still has a name: a sweeper that took a new file for a dead writer's
// (before its writer locked it) has removed it.
bool stillLinked(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && info.st_nlink > 0;
}

// Sets the mode, writes the source's `size` bytes from its first on, a piece at a time,
// and flushes them to disk. kNone when all of that worked; errno says why when not (EIO
// when the source fell short).
WriteFailure fill(int fd, ByteSource& source, size_t size, mode_t mode) {
  if (fchmod(fd, mode) != 0) return WriteFailure::kWriteTemporary;
  if (!source.restart()) {
    errno = EIO;
    return WriteFailure::kReadSource;
  }
  for (size_t done = 0; done < size;) {
    const size_t count = std::min(size - done, kPieceSize);
    const unsigned char* piece = source.next(count);
    if (piece == nullptr) {
      errno = EIO;
      return WriteFailure::kReadSource;
    }
    if (!writeAll(fd, piece, count)) return WriteFailure::kWriteTemporary;
    done += count;
  }
  return fsync(fd) == 0 ? WriteFailure::kNone : WriteFailure::kWriteTemporary;
}

// Closes the temporary file, reporting a late write error (some file systems report a
// failed write-back only at close), while a second descriptor keeps its lock until the
// rename: a flock belongs to the open file, which lives as long as any descriptor of it.
// Nothing when it fails.
std::optional<ScopedFd> closeKeepingLock(ScopedFd& file) {
  ScopedFd lockHolder(fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  if (lockHolder.get() < 0 || !file.closeChecked()) return std::nullopt;
  return lockHolder;
}

WriteFailure replaceTarget(const std::string& temporary, const std::string& path) {
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    removeKeepingErrno(temporary);
    return WriteFailure::kReplaceTarget;
  }
  return WriteFailure::kNone;
}

// Gives the nameless file `fd` a new name in `directory`. Linking by the descriptor itself
// (AT_EMPTY_PATH) needs a privilege that apps lack; through /proc/self/fd it needs none.
bool linkUnderNewName(int fd, const std::string& directory, std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = candidateName(directory);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// The file is written without a name (O_TMPFILE), locked before it gets one, and named only
// once it is whole, so a process killed while writing leaves nothing, and the name, once
// there, is never without its writer's lock. Nothing when that is not possible here: no
// O_TMPFILE in the kernel or the file system (an old kernel fails the open with EISDIR), or
// no way to link the file (no /proc, a policy that forbids it).
std::optional<WriteFailure> writeThroughNamelessFile(const std::string& path, ByteSource& source, size_t size,
                                                     mode_t mode) {
  const std::string directory = directoryOf(path);
  ScopedFd file(open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::nullopt;
  // Nobody else can reach a file without a name: the lock is free.
  lockAsWriter(file.get());
  if (const WriteFailure failure = fill(file.get(), source, size, mode); failure != WriteFailure::kNone) return failure;
  std::string temporary;
  if (!linkUnderNewName(file.get(), directory, temporary)) return std::nullopt;
  const std::optional<ScopedFd> lock = closeKeepingLock(file);
  if (!lock) {
    removeKeepingErrno(temporary);
    return WriteFailure::kWriteTemporary;
  }
  return replaceTarget(temporary, path);
}

// The file is created under a name of its own, never one that exists (O_EXCL), and
// close-on-exec in the same step. (mkostemp would do both, but Android offers it only
// from API level 23.) Between its creation and its writer's lock a sweeper may take it
// for a dead writer's; then that name is given up and another one made.
WriteFailure writeThroughNamedFile(const std::string& path, ByteSource& source, size_t size, mode_t mode) {
  const std::string directory = directoryOf(path);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = candidateName(directory);
    ScopedFd file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      if (errno == EEXIST) continue;
      return WriteFailure::kCreateTemporary;
    }
    // The name is the sweeper's now, which removes it; the file goes with this descriptor.
    if (!lockAsWriter(file.get()) || !stillLinked(file.get())) continue;
    if (const WriteFailure failure = fill(file.get(), source, size, mode); failure != WriteFailure::kNone) {
      removeKeepingErrno(temporary);
      return failure;
    }
    const std::optional<ScopedFd> lock = closeKeepingLock(file);
    if (!lock) {
      removeKeepingErrno(temporary);
      return WriteFailure::kWriteTemporary;
    }
    return replaceTarget(temporary, path);
  }
  errno = EEXIST;
  return WriteFailure::kCreateTemporary;
}

// Removes `path`, a temporary's name, when it is a regular file whose writer is gone. The
// lock, taken without waiting, proves it: every writer holds it while its file has a name,
// and it ends with the writer's process. Opened without blocking, so that a FIFO of that
// name cannot hold the caller up, and without following a symbolic link.
void removeIfAbandoned(const std::string& path) {
  ScopedFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.get() < 0) return;
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
  // Under the lock no writer can come to own this name: a new writer's file is always new.
  unlink(path.c_str());
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

bool writeAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

WriteFailure writeFileAtomically(const std::string& path, ByteSource& source, size_t size, mode_t mode) {
  if (const std::optional<WriteFailure> result = writeThroughNamelessFile(path, source, size, mode)) return *result;
  return writeThroughNamedFile(path, source, size, mode);
}

WriteFailure writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode) {
  MemorySource source(data, size);
  return writeFileAtomically(path, source, size, mode);
}

bool isTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kRandomLength + kTemporarySuffix.size()) return false;
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
  if (name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) return false;
  for (const char c : name.substr(kTemporaryPrefix.size(), kRandomLength)) {
    if (!isNameCharacter(c)) return false;
  }
  return true;
}

void removeStaleTemporaries(const std::string& path) {
  const std::string directory = directoryOf(path);
  const std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.c_str()));
  if (!listing) return;
  while (const dirent* entry = readdir(listing.get())) {
    if (isTemporaryName(entry->d_name)) removeIfAbandoned(directory + '/' + entry->d_name);
  }
}

}  // namespace vemo::files
