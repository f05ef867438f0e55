// A decoder library for the tests of the photo bridge, built as libwlt2bmps.so in two
// variants, each in a directory of its own:
//  - traced: unpack fills all WLT2BMPS_BMP_SIZE bytes of `bmp` with `wlt[i % 1024] ^ 0x5A`
//    and returns the status written big-endian in the first four WLT bytes, so a test
//    can choose any status, -1 and 5 included;
//  - no-unpack (built with WLT2BMPS_TEST_NO_UNPACK): exports no unpack at all.
// Both append one line per event to the file named by the environment variable
// VEMO_WLT2BMPS_TRACE (when set): "load" when the library is loaded, "unpack <flag>"
// for each call, "unload" when it is unloaded. So a test sees each open and close.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "photo/wlt2bmps.h"

namespace {

void trace(const char* line) {
  const char* path = std::getenv("VEMO_WLT2BMPS_TRACE");
  if (path == nullptr || *path == '\0') return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const size_t length = std::strlen(line);
  // One write per line: O_APPEND keeps the lines whole.
  if (write(fd, line, length) != static_cast<ssize_t>(length)) {
    // Nothing to do: a missing line makes the test that reads the trace fail.
  }
  close(fd);
}

__attribute__((constructor)) void onLoad() { trace("load\n"); }
__attribute__((destructor)) void onUnload() { trace("unload\n"); }

}  // namespace

#ifndef WLT2BMPS_TEST_NO_UNPACK
extern "C" __attribute__((visibility("default"))) int unpack(char* wlt, char* bmp, int flag) {
  char line[32];
  std::snprintf(line, sizeof line, "unpack %d\n", flag);
  trace(line);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(wlt);
  for (int i = 0; i < WLT2BMPS_BMP_SIZE; ++i) bmp[i] = static_cast<char>(in[i % WLT2BMPS_WLT_SIZE] ^ 0x5A);
  const unsigned status = (unsigned{in[0]} << 24) | (unsigned{in[1]} << 16) | (unsigned{in[2]} << 8) | in[3];
  return static_cast<int>(status);
}
#endif
