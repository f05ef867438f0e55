#include "loader/module_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace vemo::loader {
namespace {

struct AssetCloser {
  void operator()(AAsset* asset) const { AAsset_close(asset); }
};
using ScopedAsset = std::unique_ptr<AAsset, AssetCloser>;

// A file descriptor closed at the end of the scope unless released first.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  // Closes now and reports whether close succeeded (it can report a failed write-back).
  bool closeChecked() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<ModulePayload> readModulePayload(AAssetManager* assets, const char* assetName) {
  ScopedAsset asset(AAssetManager_open(assets, assetName, AASSET_MODE_UNKNOWN));
  if (!asset) return std::nullopt;
  const off_t length = AAsset_getLength(asset.get());
  // Shorter than header and trailer: not a packaged module. Longer than one read (or one
  // Java array) can hold: treated the same, rather than read in part.
  if (length < static_cast<off_t>(kModuleHeaderSize + kModuleTrailerSize)) return std::nullopt;
  if (length - static_cast<off_t>(kModuleTrailerSize) > INT_MAX) return std::nullopt;
  const size_t wanted = static_cast<size_t>(length) - kModuleTrailerSize;
  std::vector<unsigned char> bytes(wanted);
  if (AAsset_read(asset.get(), bytes.data(), wanted) != static_cast<int>(wanted)) return std::nullopt;
  return ModulePayload(std::move(bytes));
}

bool writeModuleFile(const std::string& path, const unsigned char* data, size_t size) {
  std::string temporary = path + ".XXXXXX";
  // mkstemp rather than mkostemp, which Android offers only from API level 23.
  ScopedFd file(mkstemp(temporary.data()));
  if (file.get() < 0) return false;
  // fchmod, not a creation mode, so that the process's umask cannot narrow it.
  const bool written = fcntl(file.get(), F_SETFD, FD_CLOEXEC) == 0 && fchmod(file.get(), 0444) == 0 &&
                       writeAll(file.get(), data, size) && fsync(file.get()) == 0;
  if (file.closeChecked() && written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace vemo::loader
