#include "base/file_compare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/scoped_fd.h"

namespace vemo::files {
namespace {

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

bool hasSizeAndMode(int fd, size_t size, mode_t mode) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 07777) != mode) return false;
  return info.st_size >= 0 && static_cast<unsigned long long>(info.st_size) == size;
}

}  // namespace

Comparison compareFile(const std::string& path, ByteSource& expected, size_t size, mode_t mode) {
  ScopedFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.get() < 0 || !hasSizeAndMode(file.get(), size, mode)) return Comparison::kDiffers;

  const size_t pieceSize = std::max<size_t>(std::min(size, kPieceSize), 1);
  const std::unique_ptr<unsigned char[]> piece(new unsigned char[pieceSize]);
  for (size_t offset = 0; offset < size;) {
    const size_t wanted = std::min(size - offset, pieceSize);
    if (readFully(file.get(), piece.get(), wanted) != static_cast<ssize_t>(wanted)) return Comparison::kDiffers;
    const unsigned char* bytes = expected.next(wanted);
    if (bytes == nullptr) return Comparison::kSourceFailed;
    if (std::memcmp(piece.get(), bytes, wanted) != 0) return Comparison::kDiffers;
    offset += wanted;
  }
  // Nothing more: a file that grew after fstat does not hold exactly these bytes.
  unsigned char extra = 0;
  return readFully(file.get(), &extra, 1) == 0 ? Comparison::kHolds : Comparison::kDiffers;
}

}  // namespace vemo::files
