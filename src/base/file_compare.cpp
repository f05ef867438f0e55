#include "base/file_compare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/scoped_fd.h"

namespace vemo::files {
namespace {

// Large enough that reading a 64 MB module takes 256 reads, small enough to stay out of
// the way of the caller's memory.
constexpr size_t kPieceSize = 256 * 1024;

// Reads up to `size` bytes, going on after short reads and interruptions; the count read,
// less than `size` only at the end of the file, or -1.
ssize_t readFully(int fd, unsigned char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

bool fileHolds(const std::string& path, const void* data, size_t size, mode_t mode) {
  ScopedFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.get() < 0) return false;
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 07777) != mode) return false;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) != size) return false;

  const auto* expected = static_cast<const unsigned char*>(data);
  const size_t pieceSize = size < kPieceSize ? size : kPieceSize;
  const std::unique_ptr<unsigned char[]> piece(new unsigned char[pieceSize > 0 ? pieceSize : 1]);
  for (size_t offset = 0; offset < size;) {
    const size_t wanted = size - offset < pieceSize ? size - offset : pieceSize;
    if (readFully(file.get(), piece.get(), wanted) != static_cast<ssize_t>(wanted)) return false;
    if (std::memcmp(piece.get(), expected + offset, wanted) != 0) return false;
    offset += wanted;
  }
  // Nothing more: a file that grew after fstat does not hold exactly these bytes.
  unsigned char extra = 0;
  return readFully(file.get(), &extra, 1) == 0;
}

}  // namespace vemo::files
