// A file descriptor closed at the end of the scope.
//
//   ScopedFd file(open(path, O_RDONLY | O_CLOEXEC));
//   if (file.get() < 0) return false;               // errno says why
//   ...
//   return file.closeChecked();                       // a late write error shows here
#pragma once

#include <unistd.h>

#include <utility>

namespace vemo {

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) close(fd_);
  }
  ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ScopedFd& operator=(ScopedFd&&) = delete;

  // Negative when there is no descriptor.
  int get() const { return fd_; }

  // Closes now and reports whether close succeeded: on some file systems a failed
  // write-back is reported only there.
  bool closeChecked() { return close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

}  // namespace vemo
