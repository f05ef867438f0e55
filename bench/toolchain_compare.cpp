// The NDK-style build of libvemoCpp.so (Clang 19, its private static libc++) timed against
// the GCC build in one process, on the same buffers, through the plain C exports, which
// need no C++ runtime shared with the caller. Both libraries are loaded side by side
// (RTLD_LOCAL: each one's own calls stay inside it) and timed in turn.
//
//   vemo_toolchain_compare GCC_LIBRARY CLANG_LIBRARY PATH...
//
// For each SM4 path named, a child process sets VEMO_SM4_PATH (which each library reads on
// its first SM4 call), loads both libraries and times SM4 CBC encryption, CBC decryption
// and ECB encryption on 16 KiB; the first child also times TEA decryption of 64 KiB
// (VemoCardEF8H9UJD). The caller names only paths this CPU offers (a library given one it
// lacks falls back to the best it has). Both builds must give the same bytes.
//
// A sample is the thread's CPU time for enough calls to take about 4 ms. The two builds
// take turns, 41 samples each, the first of each pair alternating, so drift in the
// machine's load meets both alike. Printed per routine: each build's median in ns per byte,
// the median of the 41 paired ratios Clang / GCC (time: below 1 the NDK-style build is
// faster) against the target that it be no slower than the GCC build, and the ratios'
// middle half (first to third quartile), which shows how far the load moved them.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "vemoCpp/sm4.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kSm4Bytes = 16 * 1024;
constexpr int kTeaBytes = 64 * 1024;
constexpr int kSamples = 41;
constexpr double kSampleNanoseconds = 4e6;
constexpr double kTarget = 1.0;

// The exports timed, looked up in one library.
struct Library {
  const char* label = nullptr;
  void (*setkeyEnc)(sm4_ctx*, const unsigned char*) = nullptr;
  void (*setkeyDec)(sm4_ctx*, const unsigned char*) = nullptr;
  void (*cryptEcb)(const sm4_ctx*, int, int, const unsigned char*, unsigned char*) = nullptr;
  void (*cryptCbc)(const sm4_ctx*, int, int, unsigned char*, const unsigned char*, unsigned char*) = nullptr;
  int (*teaDecrypt)(const unsigned char*, int, const unsigned char*, unsigned char*) = nullptr;
};

template <typename Function>
void lookUp(void* handle, const char* file, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) {
    std::fprintf(stderr, "toolchain_compare: %s has no %s\n", file, name);
    std::exit(1);
  }
}

Library load(const char* label, const char* file) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "toolchain_compare: %s\n", dlerror());
    std::exit(1);
  }
  Library library;
  library.label = label;
  lookUp(handle, file, "sm4_setkey_enc", library.setkeyEnc);
  lookUp(handle, file, "sm4_setkey_dec", library.setkeyDec);
  lookUp(handle, file, "sm4_crypt_ecb", library.cryptEcb);
  lookUp(handle, file, "sm4_crypt_cbc", library.cryptCbc);
  lookUp(handle, file, "VemoCardEF8H9UJD", library.teaDecrypt);
  return library;
}

struct Inputs {
  Bytes key = Bytes(16), iv = Bytes(16), data = Bytes(kTeaBytes);
  Inputs() {
    std::mt19937 rng(42);
    for (auto* v : {&key, &iv, &data})
      for (auto& b : *v) b = static_cast<unsigned char>(rng());
  }
};

enum class Routine { kCbcEncrypt, kCbcDecrypt, kEcbEncrypt, kTeaDecrypt };

const char* routineName(Routine routine) {
  switch (routine) {
    case Routine::kCbcEncrypt:
      return "SM4 CBC encrypt";
    case Routine::kCbcDecrypt:
      return "SM4 CBC decrypt";
    case Routine::kEcbEncrypt:
      return "SM4 ECB encrypt";
    case Routine::kTeaDecrypt:
      return "TEA VemoCardEF8H9UJD";
  }
  return "";
}

// One routine of one library, ready to run again and again on the same input.
class Job {
 public:
  Job(const Library& library, Routine routine, const Inputs& inputs)
      : library_(library), routine_(routine), inputs_(inputs), out_(kTeaBytes) {
    if (routine == Routine::kCbcDecrypt) {
      library.setkeyDec(&ctx_, inputs.key.data());
    } else {
      library.setkeyEnc(&ctx_, inputs.key.data());
    }
  }

  int bytes() const { return routine_ == Routine::kTeaDecrypt ? kTeaBytes : kSm4Bytes; }

  void run() {
    const unsigned char* in = inputs_.data.data();
    switch (routine_) {
      case Routine::kCbcEncrypt:
      case Routine::kCbcDecrypt:
        std::memcpy(iv_, inputs_.iv.data(), sizeof iv_);
        library_.cryptCbc(&ctx_, routine_ == Routine::kCbcEncrypt ? SM4_MODE_ENCRYPT : SM4_MODE_DECRYPT, kSm4Bytes,
                          iv_, in, out_.data());
        break;
      case Routine::kEcbEncrypt:
        library_.cryptEcb(&ctx_, 0, kSm4Bytes, in, out_.data());
        break;
      case Routine::kTeaDecrypt:
        library_.teaDecrypt(in, kTeaBytes, inputs_.key.data(), out_.data());
        break;
    }
  }

  const Bytes& output() const { return out_; }

 private:
  const Library& library_;
  Routine routine_;
  const Inputs& inputs_;
  sm4_ctx ctx_{};
  unsigned char iv_[16] = {};
  Bytes out_;
};

double threadNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Nanoseconds per byte over `calls` runs.
double sample(Job& job, int calls) {
  const double start = threadNanoseconds();
  for (int i = 0; i < calls; ++i) job.run();
  return (threadNanoseconds() - start) / (static_cast<double>(calls) * job.bytes());
}

// The value below which `fraction` of them lie (nearest rank).
double quantile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

// Prints one line; false if the builds gave different bytes.
bool compare(const Library& gcc, const Library& clang, Routine routine, const Inputs& inputs) {
  Job gccJob(gcc, routine, inputs), clangJob(clang, routine, inputs);
  gccJob.run();
  clangJob.run();
  if (gccJob.output() != clangJob.output()) {
    std::fprintf(stderr, "  %-22s the two builds give different bytes\n", routineName(routine));
    return false;
  }
  // Calls per sample, from a first measure of the GCC build that is not kept.
  const double perCall = std::max(sample(gccJob, 4) * gccJob.bytes(), 1.0);
  const int calls = std::max(1, static_cast<int>(kSampleNanoseconds / perCall));
  std::vector<double> gccTimes, clangTimes, ratios;
  for (int i = 0; i < kSamples; ++i) {
    double g = 0, c = 0;
    if (i % 2 == 0) {
      g = sample(gccJob, calls);
      c = sample(clangJob, calls);
    } else {
      c = sample(clangJob, calls);
      g = sample(gccJob, calls);
    }
    gccTimes.push_back(g);
    clangTimes.push_back(c);
    ratios.push_back(c / g);
  }
  const double ratio = median(ratios);
  std::fprintf(stderr, "  %-22s %8.3f %8.3f %8.3f  (target <= %.2f)  %.3f-%.3f%s\n", routineName(routine),
               median(gccTimes), median(clangTimes), ratio, kTarget, quantile(ratios, 0.25), quantile(ratios, 0.75),
               ratio <= kTarget ? "" : "  slower");
  return true;
}

// One path, in a child process of its own (each library picks its path once per process).
bool comparePath(const char* gccFile, const char* clangFile, const char* path, bool withTea) {
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("toolchain_compare: fork");
    return false;
  }
  if (child == 0) {
    setenv("VEMO_SM4_PATH", path, 1);
    const Library gcc = load("GCC", gccFile), clang = load("Clang", clangFile);
    const Inputs inputs;
    bool same = true;
    std::fprintf(stderr, " path %s\n", path);
    for (Routine routine : {Routine::kCbcEncrypt, Routine::kCbcDecrypt, Routine::kEcbEncrypt})
      same = compare(gcc, clang, routine, inputs) && same;
    if (withTea) same = compare(gcc, clang, Routine::kTeaDecrypt, inputs) && same;
    std::fflush(stderr);
    _exit(same ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s GCC_LIBRARY CLANG_LIBRARY PATH...\n", argv[0]);
    return 2;
  }
  std::fprintf(stderr,
               "NDK-style build (Clang 19) against the GCC build, same process, thread CPU time, median of %d\n"
               "  %-22s %8s %8s %8s  %-17s  %s\n",
               kSamples, "ns per byte", "GCC", "Clang", "Clang/GCC", "", "middle half");
  bool same = true;
  for (int i = 3; i < argc; ++i) same = comparePath(argv[1], argv[2], argv[i], i == 3) && same;
  return same ? 0 : 1;
}
