// Runs one SM4 path's four loops with the key, the chaining value and the data marked as
// undefined for valgrind's memcheck: memcheck then reports every conditional jump and every
// memory address computed from them ("Conditional jump or move depends on uninitialised
// value(s)", "Use of uninitialised value of size 8"). A path that is constant-time gives no
// report; a path that reads a table at secret addresses must give some: the test-only
// table path (sm4_table_path.h) and any such path of the build (ctest checks both:
// sm4_paths.cmake, CMakeLists.txt). Outside valgrind the marks do nothing.
//
//     vemo_sm4_secret_probe <path>    exit 0 after the run, 77 if the CPU lacks the path
//                                     (`table`: the table path)
//
// Undefinedness spreads through every computation that reads a marked byte, so the round
// keys, the chaining values and every output are secret too. Nothing here branches on or
// indexes by them; the outputs are marked defined again before they are compared.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "crypto/sm4_internal.h"
#include "sm4_gfni_model.h"
#include "sm4_table_path.h"

namespace {

using vemo::sm4::Path;

void markSecret(void* p, size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void markPublic(const void* p, size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }

// Block counts on both sides of every path's form sizes (4, 8, 16 and 32 blocks), so that
// whole groups and each smaller form run.
constexpr size_t kCounts[] = {1, 3, 4, 7, 8, 15, 16, 17, 33, 47};

// A path of the library; one of the GFNI paths' models, which show that the loops around
// the GFNI instructions are constant-time where the instructions cannot run; or the
// test-only table path (`table`), which shows that the check sees secret-indexed reads.
const Path* pathFor(const char* name) {
  for (const Path* testPath : {&vemo::sm4::testing::kGfniAvx2ModelPath, &vemo::sm4::testing::kGfniAvx512ModelPath,
                               &vemo::testing::kTablePath}) {
    if (std::strcmp(name, testPath->name) == 0) return testPath;
  }
  return vemo::sm4::pathNamed(name);
}

void runLoops(const Path& path, unsigned long* roundKeys, size_t blocks) {
  std::vector<unsigned char> data(blocks * 16), out(blocks * 16);
  unsigned char iv[16];
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<unsigned char>(i * 13 + 1);
  markSecret(data.data(), data.size());
  markSecret(iv, sizeof iv);
  path.cryptBlocks(roundKeys, data.data(), out.data(), blocks);
  path.encryptCbc(roundKeys, iv, data.data(), out.data(), blocks);
  path.decryptCbc(roundKeys, iv, out.data(), data.data(), blocks);
  path.encryptCbc(roundKeys, iv, data.data(), data.data(), blocks);  // in place
  markPublic(data.data(), data.size());
  markPublic(out.data(), out.size());
  markPublic(iv, sizeof iv);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path>\n", argv[0]);
    return 2;
  }
  const Path* path = pathFor(argv[1]);
  if (path == nullptr) {
    std::fprintf(stderr, "this build has no SM4 path %s\n", argv[1]);
    return 2;
  }
  // The line and status of a skipped run (tests/native/test_main.h).
  if (!vemo::sm4::offered(*path)) {
    std::printf("skipped: SM4 path %s: the CPU valgrind emulates lacks the path\n", argv[1]);
    return 77;
  }
  unsigned char key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(0xA5 ^ (i * 29));
  markSecret(key, sizeof key);
  unsigned long roundKeys[vemo::sm4::kRounds];
  path->expandKey(roundKeys, key);
  for (size_t blocks : kCounts) runLoops(*path, roundKeys, blocks);
  std::printf("ran the path %s\n", path->name);
  return 0;
}
