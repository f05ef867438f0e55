// A test-only library preloaded into a child JVM (LD_PRELOAD): it sees each file that the
// process creates inside the directory named by VEMO_PROBE_DIR at the moment its
// descriptor comes into being, and reports on standard error, one line each,
//
//   file-creation-probe: <function> <close-on-exec|inheritable> <path>
//
// so a test can require that no such descriptor was ever open without close-on-exec (a
// child forked by another thread at that moment would keep it). It also reports each
// flock taken on a file or directory there, and whether it could wait for its holder:
//
//   file-creation-probe: flock <blocking|nonblocking> <path>
//
// VEMO_PROBE_REFUSE=O_TMPFILE makes nameless files (O_TMPFILE) there fail with EOPNOTSUPP,
// as on a file system without them; VEMO_PROBE_REFUSE=linkat makes links from
// /proc/self/fd into it fail with ENOENT, as where /proc is missing. VEMO_PROBE_KILL=created
// kills the process (SIGKILL) right after the first such file is created, and
// VEMO_PROBE_KILL=linked right after a file is first linked into the directory, as a
// writer dies part way; VEMO_PROBE_KILL_PATH_CONTAINS=text limits either to a path that
// contains that text. Desktop Linux only.
#undef _FORTIFY_SOURCE
// The probe defines the C library's symbols open and open64 (and their kin) itself, each
// under its own name: with 64-bit file offsets, <fcntl.h> would turn the declaration of
// open into one of open64 on a 32-bit target, and the two definitions would clash.
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#define PROBE_EXPORT __attribute__((visibility("default")))

static int inWatchedDirectory(const char* path) {
  const char* directory = getenv("VEMO_PROBE_DIR");
  if (directory == NULL || *directory == '\0' || path == NULL) return 0;
  const size_t length = strlen(directory);
  return strncmp(path, directory, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

static int refuses(const char* what) {
  const char* refused = getenv("VEMO_PROBE_REFUSE");
  return refused != NULL && strcmp(refused, what) == 0;
}

// VEMO_PROBE_KILL_PATH_CONTAINS, when set, limits the kill to paths that contain it.
static void killIfAskedTo(const char* moment, const char* path) {
  const char* killAt = getenv("VEMO_PROBE_KILL");
  const char* pathPart = getenv("VEMO_PROBE_KILL_PATH_CONTAINS");
  if (pathPart != NULL && *pathPart != '\0' && strstr(path, pathPart) == NULL) return;
  if (killAt != NULL && strcmp(killAt, moment) == 0) raise(SIGKILL);
}

static int isNameless(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

static void report(const char* function, const char* path, int fd) {
  if (fd < 0 || !inWatchedDirectory(path)) return;
  const int descriptorFlags = fcntl(fd, F_GETFD);
  const int closeOnExec = descriptorFlags >= 0 && (descriptorFlags & FD_CLOEXEC) != 0;
  char line[4200];
  const int length = snprintf(line, sizeof line, "file-creation-probe: %s %s %s\n", function,
                              closeOnExec ? "close-on-exec" : "inheritable", path);
  if (length > 0 && (size_t)length < sizeof line) {
    const int saved = errno;
    (void)!write(STDERR_FILENO, line, (size_t)length);
    errno = saved;
  }
  killIfAskedTo("created", path);
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

// Every open variant ends here; only opens that create a file are reported.
static int probedOpenat(const char* function, int directoryFd, const char* path, int flags, mode_t mode) {
  static int (*realOpenat)(int, const char*, int, ...);
  if (realOpenat == NULL) realOpenat = (int (*)(int, const char*, int, ...))next("openat");
  if (isNameless(flags) && refuses("O_TMPFILE") && inWatchedDirectory(path)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = realOpenat(directoryFd, path, flags, mode);
  if ((flags & O_CREAT) != 0 || isNameless(flags)) report(function, path, fd);
  return fd;
}

#define MODE_ARGUMENT(flags, mode)                   \
  mode_t mode = 0;                                   \
  if (((flags) & O_CREAT) != 0 || isNameless(flags)) { \
    va_list arguments;                               \
    va_start(arguments, flags);                      \
    mode = (mode_t)va_arg(arguments, int);           \
    va_end(arguments);                               \
  }

PROBE_EXPORT int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return probedOpenat("open", AT_FDCWD, path, flags, mode);
}

PROBE_EXPORT int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return probedOpenat("open64", AT_FDCWD, path, flags, mode);
}

PROBE_EXPORT int openat(int directoryFd, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return probedOpenat("openat", directoryFd, path, flags, mode);
}

PROBE_EXPORT int openat64(int directoryFd, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return probedOpenat("openat64", directoryFd, path, flags, mode);
}

// The checked forms that _FORTIFY_SOURCE calls when no mode is passed.
PROBE_EXPORT int __open_2(const char* path, int flags) { return probedOpenat("__open_2", AT_FDCWD, path, flags, 0); }
PROBE_EXPORT int __open64_2(const char* path, int flags) {
  return probedOpenat("__open64_2", AT_FDCWD, path, flags, 0);
}

PROBE_EXPORT int creat(const char* path, mode_t mode) {
  return probedOpenat("creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

// mkstemp and its kin open inside the C library, out of reach of the functions above.
#define PROBED_TEMPLATE_FUNCTION(name, parameters, arguments)             \
  PROBE_EXPORT int name parameters {                                      \
    static int(*real) parameters;                                         \
    if (real == NULL) real = (int(*) parameters)next(#name);              \
    const int fd = real arguments;                                        \
    report(#name, path, fd);                                              \
    return fd;                                                            \
  }

PROBED_TEMPLATE_FUNCTION(mkstemp, (char* path), (path))
PROBED_TEMPLATE_FUNCTION(mkstemp64, (char* path), (path))
PROBED_TEMPLATE_FUNCTION(mkostemp, (char* path, int flags), (path, flags))
PROBED_TEMPLATE_FUNCTION(mkostemp64, (char* path, int flags), (path, flags))

PROBE_EXPORT int linkat(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to, int flags) {
  static int (*realLinkat)(int, const char*, int, const char*, int);
  if (realLinkat == NULL) realLinkat = (int (*)(int, const char*, int, const char*, int))next("linkat");
  if (refuses("linkat") && inWatchedDirectory(to) && strncmp(from, "/proc/self/fd/", 14) == 0) {
    errno = ENOENT;
    return -1;
  }
  const int result = realLinkat(fromDirectoryFd, from, toDirectoryFd, to, flags);
  if (result == 0 && inWatchedDirectory(to)) killIfAskedTo("linked", to);
  return result;
}

// The path a descriptor refers to, through /proc; empty when it cannot be read.
static void pathOfDescriptor(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, size - 1);
  path[length > 0 ? (size_t)length : 0] = '\0';
}

PROBE_EXPORT int flock(int fd, int operation) {
  static int (*realFlock)(int, int);
  if (realFlock == NULL) realFlock = (int (*)(int, int))next("flock");
  const int saved = errno;
  char path[4096];
  pathOfDescriptor(fd, path, sizeof path);
  if ((operation & (LOCK_EX | LOCK_SH)) != 0 && inWatchedDirectory(path)) {
    char line[4200];
    const int length = snprintf(line, sizeof line, "file-creation-probe: flock %s %s\n",
                                (operation & LOCK_NB) != 0 ? "nonblocking" : "blocking", path);
    if (length > 0 && (size_t)length < sizeof line) (void)!write(STDERR_FILENO, line, (size_t)length);
  }
  errno = saved;
  return realFlock(fd, operation);
}
