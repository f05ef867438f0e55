#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"
#include "base/scoped_fd.h"
#include "tool_error.h"

namespace vemo::tool {
namespace {

std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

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

// The temporary file is made with mode 0600 and set to this before anything is written
// to it, so a secret is never readable by others, not even for a moment.
mode_t fileMode(Readers readers) {
  if (readers == Readers::kOwnerOnly) return S_IRUSR | S_IWUSR;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string readInput(const std::string& path) {
  if (path == "-") return readAll(STDIN_FILENO, "standard input");
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw ToolError(systemError("cannot open", path));
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) throw ToolError(path + " is a directory");
  return readAll(fd.get(), path);
}

void writeOutput(const std::string& path, const std::string& content, Readers readers) {
  if (path == "-") {
    if (!files::writeAll(STDOUT_FILENO, content.data(), content.size())) {
      throw ToolError(systemError("cannot write", "standard output"));
    }
    return;
  }
  switch (files::writeFileAtomically(path, content.data(), content.size(), fileMode(readers))) {
    case files::WriteFailure::kNone:
      return;
    case files::WriteFailure::kCreateTemporary:
      throw ToolError(systemError("cannot create a file beside", path));
    case files::WriteFailure::kWriteTemporary:
    case files::WriteFailure::kReplaceTarget:
      throw ToolError(systemError("cannot write", path));
  }
}

bool readableByOthers(const std::string& path) {
  if (path == "-") return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace vemo::tool
