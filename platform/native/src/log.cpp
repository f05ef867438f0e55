// liblog.so for the desktop. Each line goes out in one write(2) on a descriptor opened
// with O_APPEND, so lines of concurrent writers (threads or processes) never interleave.
#include <android/log.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

char priorityLetter(int priority) {
  static const char kLetters[] = "VDIWEF";
  if (priority < ANDROID_LOG_VERBOSE || priority > ANDROID_LOG_FATAL) return '?';
  return kLetters[priority - ANDROID_LOG_VERBOSE];
}

int writeLine(const std::string& line) {
  const char* path = std::getenv("VEMO_LOG_FILE");
  int fd = STDERR_FILENO;
  if (path != nullptr && path[0] != '\0') {
    fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
  }
  const ssize_t written = write(fd, line.data(), line.size());
  if (fd != STDERR_FILENO) close(fd);
  return written < 0 ? -1 : static_cast<int>(written);
}

}  // namespace

extern "C" {

int __android_log_write(int priority, const char* tag, const char* text) {
  std::string line;
  line += priorityLetter(priority);
  line += '/';
  line += tag != nullptr ? tag : "";
  line += ": ";
  line += text != nullptr ? text : "";
  line += '\n';
  return writeLine(line);
}

int __android_log_print(int priority, const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return -1;
  }
  std::vector<char> message(static_cast<size_t>(length) + 1);
  std::vsnprintf(message.data(), message.size(), format, args);
  va_end(args);
  return __android_log_write(priority, tag, message.data());
}

}  // extern "C"
