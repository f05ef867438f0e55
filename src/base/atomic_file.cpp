#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace vemo::files {
namespace {

constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr uint64_t kNameCharacterCount = sizeof kNameCharacters - 1;
// The six characters after the dot; the shape mkstemp gives "path.XXXXXX", which earlier
// builds used, so their leftovers are recognised too.
constexpr size_t kSuffixLength = 6;
// As many names as mkstemp tries before it gives up.
constexpr int kNameAttempts = 100;

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new candidate on each call: the process, the time and a counter, mixed. Names only
// need to differ; creating or linking with a name that exists fails, and the next one
// is tried.
std::string candidateName(const std::string& path) {
  static std::atomic<uint64_t> calls{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = (static_cast<uint64_t>(getpid()) << 40) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               static_cast<uint64_t>(now.tv_nsec) ^ (calls.fetch_add(1) * 0x9E3779B97F4A7C15u);
  // The finaliser of splitmix64: every input bit reaches every output bit.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  std::string name = path + '.';
  for (size_t i = 0; i < kSuffixLength; ++i, x /= kNameCharacterCount) name += kNameCharacters[x % kNameCharacterCount];
  return name;
}

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kSuffixLength || name.substr(0, prefix.size()) != prefix) return false;
  for (const char c : name.substr(prefix.size())) {
    if (!isNameCharacter(c)) return false;
  }
  return true;
}

// Removes the temporary file, keeping the errno of the step that failed.
void removeKeepingErrno(const std::string& temporary) {
  const int error = errno;
  unlink(temporary.c_str());
  errno = error;
}

// Sets the mode, writes the bytes and flushes them to disk.
bool fill(int fd, const void* data, size_t size, mode_t mode) {
  return fchmod(fd, mode) == 0 && writeAll(fd, data, size) && fsync(fd) == 0;
}

WriteFailure replaceTarget(const std::string& temporary, const std::string& path) {
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    removeKeepingErrno(temporary);
    return WriteFailure::kReplaceTarget;
  }
  return WriteFailure::kNone;
}

// Gives the nameless file `fd` a new name beside `path`. Linking by the descriptor itself
// (AT_EMPTY_PATH) needs a privilege that apps lack; through /proc/self/fd it needs none.
bool linkUnderNewName(int fd, const std::string& path, std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = candidateName(path);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// The file is written without a name (O_TMPFILE) and named only once it is whole, so a
// process killed while writing leaves nothing. Nothing when that is not possible here: no
// O_TMPFILE in the kernel or the file system (an old kernel fails the open with EISDIR), or
// no way to link the file (no /proc, a policy that forbids it).
std::optional<WriteFailure> writeThroughNamelessFile(const std::string& path, const void* data, size_t size,
                                                     mode_t mode) {
  ScopedFd file(open(directoryOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::nullopt;
  if (!fill(file.get(), data, size, mode)) return WriteFailure::kWriteTemporary;
  std::string temporary;
  if (!linkUnderNewName(file.get(), path, temporary)) return std::nullopt;
  if (!file.closeChecked()) {
    removeKeepingErrno(temporary);
    return WriteFailure::kWriteTemporary;
  }
  return replaceTarget(temporary, path);
}

// The file is created under a name of its own, never one that exists (O_EXCL), and
// close-on-exec in the same step. (mkostemp would do both, but Android offers it only
// from API level 23.)
WriteFailure writeThroughNamedFile(const std::string& path, const void* data, size_t size, mode_t mode) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temporary = candidateName(path);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  ScopedFd file(fd);
  if (file.get() < 0) return WriteFailure::kCreateTemporary;
  if (!fill(file.get(), data, size, mode) || !file.closeChecked()) {
    removeKeepingErrno(temporary);
    return WriteFailure::kWriteTemporary;
  }
  return replaceTarget(temporary, path);
}

int64_t monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Tries flock(LOCK_EX | LOCK_NB) until it succeeds or `wait` has passed. A holder that
// never lets go (a process of the same app stopped, or frozen as Android freezes cached
// apps, while it holds the lock) then costs a caller this much and no more.
bool lockWithin(int fd, std::chrono::milliseconds wait) {
  constexpr timespec kPause{0, 10 * 1000 * 1000};  // 10 ms between tries
  const int64_t deadline = monotonicMilliseconds() + wait.count();
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (monotonicMilliseconds() >= deadline) return false;
    nanosleep(&kPause, nullptr);
  }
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

WriteFailure writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode) {
  if (const std::optional<WriteFailure> result = writeThroughNamelessFile(path, data, size, mode)) return *result;
  return writeThroughNamedFile(path, data, size, mode);
}

DirectoryLock::DirectoryLock(const std::string& path, std::chrono::milliseconds wait)
    : directory_(open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (directory_.get() >= 0) held_ = lockWithin(directory_.get(), wait);
}

void removeStaleTemporaries(const std::string& path) {
  const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(directoryOf(path).c_str()));
  if (!directory) return;
  const std::string prefix = fileNameOf(path) + '.';
  while (const dirent* entry = readdir(directory.get())) {
    if (isTemporaryName(entry->d_name, prefix)) unlinkat(dirfd(directory.get()), entry->d_name, 0);
  }
}

}  // namespace vemo::files
