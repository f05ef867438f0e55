#include "io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/atomic_file.h"
#include "base/scoped_fd.h"
#include "tool_error.h"

namespace vemo::tool {
namespace {

std::string systemError(const std::string& what, const std::string& path, int error = errno) {
  return what + " " + path + ": " + std::strerror(error);
}

std::string tooLarge(const std::string& path, size_t limit, const char* what) {
  return path + " holds more than " + std::to_string(limit) + " bytes, the most " + what + " may have";
}

std::string readAll(int fd, const std::string& path, size_t limit, const char* what) {
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ToolError(systemError("cannot read", path));
    }
    if (static_cast<size_t>(n) > limit - content.size()) throw ToolError(tooLarge(path, limit, what));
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

// What a file of this type is, for the message that refuses to write it.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The file that writing `path` replaces: `path` itself, or the file a symbolic link at
// `path` leads to (the link stays a link). Throws ToolError for whatever may not be
// written (see writeOutput).
std::string writableTarget(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) throw ToolError(systemError("cannot write", path));
    return path;  // a new file; creating it beside the others says whether the directory allows it
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) throw ToolError("cannot write " + path + ": a symbolic link to a file that does not exist");
    throw ToolError(systemError("cannot write", path));
  }
  if (!S_ISREG(info.st_mode)) {
    throw ToolError("cannot write " + path + ": " + kindOf(info.st_mode) +
                    ", not a regular file (\"-\" writes to standard output)");
  }
  std::string target = path;
  if (S_ISLNK(link.st_mode)) {
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (!resolved) throw ToolError(systemError("cannot write", path));
    target = resolved.get();
  }
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw ToolError(systemError("cannot write", path));
  return target;
}

void writeStandardOutput(const std::string& content) {
  if (!files::writeAll(STDOUT_FILENO, content.data(), content.size())) {
    throw ToolError(systemError("cannot write", "standard output"));
  }
}

}  // namespace

std::string readInput(const std::string& path, size_t limit, const char* what) {
  if (path == "-") return readAll(STDIN_FILENO, "standard input", limit, what);
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw ToolError(systemError("cannot open", path));
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw ToolError(path + " is a directory");
    if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > limit) {
      throw ToolError(tooLarge(path, limit, what));
    }
  }
  return readAll(fd.get(), path, limit, what);
}

void writeOutput(const std::string& path, const std::string& content, Readers readers) {
  if (path == "-") {
    writeStandardOutput(content);
    return;
  }
  const std::string target = writableTarget(path);
  files::removeStaleTemporaries(target);
  if (files::writeFileAtomically(target, content.data(), content.size(), fileMode(readers)) !=
      files::WriteFailure::kNone) {
    throw ToolError(systemError("cannot write", path));
  }
}

bool readableByOthers(const std::string& path) {
  if (path == "-") return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace vemo::tool
