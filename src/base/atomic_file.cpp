#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/scoped_fd.h"

namespace vemo::files {
namespace {

// Removes the temporary file, keeping the errno of the step that failed.
void removeKeepingErrno(const std::string& temporary) {
  const int error = errno;
  unlink(temporary.c_str());
  errno = error;
}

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
  std::string temporary = path + ".XXXXXX";
  // mkstemp rather than mkostemp, which Android offers only from API level 23.
  ScopedFd file(mkstemp(temporary.data()));
  if (file.get() < 0) return WriteFailure::kCreateTemporary;
  const bool written = fcntl(file.get(), F_SETFD, FD_CLOEXEC) == 0 && fchmod(file.get(), mode) == 0 &&
                       writeAll(file.get(), data, size) &&
                       fsync(file.get()) == 0;
  if (!file.closeChecked() || !written) {
    removeKeepingErrno(temporary);
    return WriteFailure::kWriteTemporary;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    removeKeepingErrno(temporary);
    return WriteFailure::kReplaceTarget;
  }
  return WriteFailure::kNone;
}

}  // namespace vemo::files
