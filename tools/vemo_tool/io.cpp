#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace vemo::tool {
namespace {

std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string readAll(int fd, const std::string& path) {
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ToolError(systemError("cannot read", path));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

void writeAll(int fd, const std::string& content, const std::string& path) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ToolError(systemError("cannot write", path));
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string readInput(const std::string& path) {
  if (path == "-") return readAll(STDIN_FILENO, "standard input");
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw ToolError(systemError("cannot open", path));
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) throw ToolError(path + " is a directory");
  return readAll(fd.get(), path);
}

void writeOutput(const std::string& path, const std::string& content) {
  if (path == "-") {
    writeAll(STDOUT_FILENO, content, "standard output");
    return;
  }
  std::string temporary = path + ".XXXXXX";
  Fd fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) throw ToolError(systemError("cannot create a file beside", path));
  try {
    writeAll(fd.get(), content, temporary);
    // mkstemp makes the file 0600; give it the usual mode of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd.get(), 0666 & ~mask) != 0) throw ToolError(systemError("cannot set the mode of", temporary));
    if (::fsync(fd.get()) != 0) throw ToolError(systemError("cannot write", temporary));
    if (::close(fd.release()) != 0) throw ToolError(systemError("cannot write", temporary));
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw ToolError(systemError("cannot write", path));
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

bool readableByOthers(const std::string& path) {
  if (path == "-") return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace vemo::tool
