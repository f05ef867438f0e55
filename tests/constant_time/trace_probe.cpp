// Runs the library's ciphers twice over, with two different keys and data, each run in a
// stretch that tests/constant_time/qemu_trace.c records and compares: constant-time code
// executes the same instructions and touches the same addresses in both. The code is the
// probe's own copy of the library's objects (vemo_core, as libvemoCpp.so is made of them).
//
//   vemo_trace_probe sm4 PATH   every loop of the SM4 path PATH (key schedule, ECB, CBC
//                               both ways, at lengths below and beyond its groups), and
//                               sm4.h's functions on it; exits 77 when the CPU lacks it.
//                               On x86 PATH may also be one of the GFNI paths' models
//                               (tests/native/sm4_gfni_model.h), which sm4.h cannot take
//   vemo_trace_probe tea        the TEA blocks, the codec's padding and its four exports
//   vemo_trace_probe table      every loop of the test-only SM4 path that reads the S-box
//                               table at secret addresses (tests/native/sm4_table_path.h)
//   vemo_trace_probe planted    constant-time work with one table load at an address that
//                               depends on the key: the check must see it
//
// Standard error gets one line per stretch, "case N same|differs NAME", what the stretch
// must give: the same trace for code that claims constant time, and a different one for
// the table path and the planted load, to show that the check sees such reads.
// Each stretch runs once unrecorded first, so that what happens on a first call only
// (a function-local static, a lazily bound call) is done before.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/tea_codec.h"
#include "crypto/sm4_internal.h"
#if defined(VEMO_TRACE_GFNI_MODELS)
#include "sm4_gfni_model.h"
#endif
#include "crypto/tea.h"
#include "sm4_table_path.h"
#include "vemoCpp/vemoCpp.h"

extern "C" const char __executable_start;

namespace {

using vemo::sm4::kBlockSize;
using vemo::sm4::kRounds;
using vemo::sm4::Path;

enum : unsigned { kMark = 0x7ACE0000u, kMarkLoadAddress = 1, kMarkBegin = 2, kMarkEnd = 3 };

// The plugin's marks: a write to a file descriptor that cannot exist (it fails with EBADF).
void mark(unsigned kind, uintptr_t a, uintptr_t b) {
  syscall(SYS_write, static_cast<long>(kMark | kind), a, b);
}

constexpr size_t kMaxBlocks = 17;  // beyond every path's group (sixteen blocks at most)
constexpr size_t kMaxBytes = kMaxBlocks * kBlockSize;
// What sm4.h's functions take: a partial last block, counted whole.
constexpr int kExportBytes = static_cast<int>(kMaxBytes) - 5;

// Two sets of inputs, and the buffers every stretch works on, so that both runs of a
// stretch touch the same addresses wherever the code is constant-time.
struct Inputs {
  unsigned char key[2][16];
  unsigned char iv[2][16];
  unsigned char data[2][kMaxBytes];
  Inputs() {
    std::mt19937 rng(2026);
    for (int v = 0; v < 2; ++v) {
      for (auto& b : key[v]) b = static_cast<unsigned char>(rng());
      for (auto& b : iv[v]) b = static_cast<unsigned char>(rng());
      for (auto& b : data[v]) b = static_cast<unsigned char>(rng());
    }
  }
};

struct Work {
  unsigned char key[16];
  unsigned char iv[16];
  unsigned char in[kMaxBytes + 16];
  unsigned char out[kMaxBytes + 16];
  unsigned long roundKeys[kRounds];
  sm4_ctx ctx;
};

const Inputs inputs;
Work work;

struct Case {
  std::string name;
  bool constantTime;
  // Fills `work` for input set 0 or 1 (not recorded).
  std::function<void(int)> prepare;
  // The recorded work.
  std::function<void()> run;
};

// One recorded run. Never inlined, so that both runs of a stretch execute this one copy of
// the code around the work (the compiler may unroll the loop that calls it).
__attribute__((noinline)) void recordRun(const Case& c, size_t id, int variant) {
  mark(kMarkBegin, id, static_cast<uintptr_t>(variant));
  c.run();
  mark(kMarkEnd, 0, 0);
}

int runCases(const std::vector<Case>& cases) {
  mark(kMarkLoadAddress, reinterpret_cast<uintptr_t>(&__executable_start), 0);
  for (size_t id = 0; id < cases.size(); ++id) {
    const Case& c = cases[id];
    std::fprintf(stderr, "case %zu %s %s\n", id, c.constantTime ? "same" : "differs", c.name.c_str());
    c.prepare(0);
    c.run();
    for (int variant = 0; variant < 2; ++variant) {
      c.prepare(variant);
      recordRun(c, id, variant);
    }
  }
  return 0;
}

// Input set v into the work buffers: key, chaining value, data.
void useInputs(int v) {
  std::memcpy(work.key, inputs.key[v], sizeof work.key);
  std::memcpy(work.iv, inputs.iv[v], sizeof work.iv);
  std::memcpy(work.in, inputs.data[v], kMaxBytes);
}

// ---- SM4 -------------------------------------------------------------------------------

std::vector<Case> sm4Cases(const Path& path, bool throughSm4h) {
  std::vector<Case> cases;
  const std::string name = path.name;
  const bool ct = path.constantTime;
  const Path* p = &path;
  const auto withRoundKeys = [p](int v) {
    useInputs(v);
    p->expandKey(work.roundKeys, work.key);
  };
  cases.push_back({name + " key schedule", ct, useInputs, [p] { p->expandKey(work.roundKeys, work.key); }});
  for (size_t blocks : {size_t{1}, size_t{7}, kMaxBlocks}) {
    const std::string n = " " + std::to_string(blocks) + " blocks";
    cases.push_back({name + " ECB" + n, ct, withRoundKeys,
                     [p, blocks] { p->cryptBlocks(work.roundKeys, work.in, work.out, blocks); }});
    cases.push_back({name + " CBC encryption" + n, ct, withRoundKeys,
                     [p, blocks] { p->encryptCbc(work.roundKeys, work.iv, work.in, work.out, blocks); }});
    cases.push_back({name + " CBC decryption" + n, ct, withRoundKeys,
                     [p, blocks] { p->decryptCbc(work.roundKeys, work.iv, work.in, work.out, blocks); }});
  }
  if (!throughSm4h) return cases;
  // sm4.h's functions on the same path (VEMO_SM4_PATH names it), secret scope included.
  const auto withContext = [](int v) {
    useInputs(v);
    sm4_setkey_enc(&work.ctx, work.key);
  };
  cases.push_back({name + " sm4_setkey_enc", ct, useInputs, [] { sm4_setkey_enc(&work.ctx, work.key); }});
  cases.push_back({name + " sm4_setkey_dec", ct, useInputs, [] { sm4_setkey_dec(&work.ctx, work.key); }});
  cases.push_back({name + " sm4_crypt_ecb", ct, withContext,
                   [] { sm4_crypt_ecb(&work.ctx, SM4_MODE_ENCRYPT, kExportBytes, work.in, work.out); }});
  cases.push_back({name + " sm4_crypt_cbc encryption", ct, withContext,
                   [] { sm4_crypt_cbc(&work.ctx, SM4_MODE_ENCRYPT, kExportBytes, work.iv, work.in, work.out); }});
  cases.push_back({name + " sm4_crypt_cbc decryption", ct, withContext,
                   [] { sm4_crypt_cbc(&work.ctx, SM4_MODE_DECRYPT, kExportBytes, work.iv, work.in, work.out); }});
  return cases;
}

// A GFNI path's model of that name, or null.
const Path* modelNamed(const char* name) {
#if defined(VEMO_TRACE_GFNI_MODELS)
  for (const Path* model : {&vemo::sm4::testing::kGfniAvx2ModelPath, &vemo::sm4::testing::kGfniAvx512ModelPath}) {
    if (std::strcmp(model->name, name) == 0) return model;
  }
#endif
  (void)name;
  return nullptr;
}

int traceSm4(const char* name) {
  if (const Path* model = modelNamed(name)) {
    if (!vemo::sm4::offered(*model)) {
      std::printf("skipped: %s: not offered here (qemu's CPU lacks what the model needs)\n", name);
      return 77;
    }
    return runCases(sm4Cases(*model, false));
  }
  // Before the first SM4 call, which reads it: sm4.h's functions take this path too.
  setenv("VEMO_SM4_PATH", name, 1);
  const Path* path = vemo::sm4::pathNamed(name);
  if (path == nullptr) {
    std::fprintf(stderr, "this build has no SM4 path %s\n", name);
    return 1;
  }
  if (!vemo::sm4::offered(*path)) {
    std::printf("skipped: SM4 path %s: not offered here (qemu's CPU lacks the path: qemu 7.2 runs neither GFNI nor "
                "AVX-512)\n",
                name);
    return 77;
  }
  if (&vemo::sm4::activePath() != path) {
    std::fprintf(stderr, "sm4.h's functions do not take the path %s\n", name);
    return 1;
  }
  return runCases(sm4Cases(*path, true));
}

// ---- TEA -------------------------------------------------------------------------------

// Input set v as plaintext, and its codec ciphertext (both sets' plaintexts have the same
// length, so the same pad count: the one thing about the data that a caller learns anyway,
// from the result's length).
constexpr size_t kCodecBytes = kMaxBytes - 3;

void withCiphertext(int v) {
  useInputs(v);
  vemo::codec::encryptPadded(vemo::tea::loadKey(work.key), inputs.data[v], kCodecBytes, work.in);
}

std::vector<Case> teaCases() {
  std::vector<Case> cases;
  for (size_t blocks : {size_t{1}, size_t{17}, size_t{33}}) {
    const std::string n = " " + std::to_string(blocks) + " blocks";
    cases.push_back({"TEA encryption" + n, true, useInputs, [blocks] {
                       vemo::tea::encryptBlocks(vemo::tea::loadKey(work.key), work.in, work.out, blocks);
                     }});
    cases.push_back({"TEA decryption" + n, true, useInputs, [blocks] {
                       vemo::tea::decryptBlocks(vemo::tea::loadKey(work.key), work.in, work.out, blocks);
                     }});
    // Where the CPU has EOR3 the calls above take that variant; the plain one is traced too.
    if (!vemo::tea::offered(vemo::tea::Variant::kThreeWayXor)) continue;
    cases.push_back({"TEA encryption, plain vector variant," + n, true, useInputs, [blocks] {
                       vemo::tea::encryptBlocks(vemo::tea::loadKey(work.key), work.in, work.out, blocks,
                                                vemo::tea::Variant::kPlain);
                     }});
    cases.push_back({"TEA decryption, plain vector variant," + n, true, useInputs, [blocks] {
                       vemo::tea::decryptBlocks(vemo::tea::loadKey(work.key), work.in, work.out, blocks,
                                                vemo::tea::Variant::kPlain);
                     }});
  }
  cases.push_back({"codec encryption with padding", true, useInputs, [] {
                     vemo::codec::encryptPadded(vemo::tea::loadKey(work.key), work.in, kCodecBytes, work.out);
                   }});
  cases.push_back({"codec decryption with padding", true, withCiphertext, [] {
                     vemo::codec::decryptPadded(vemo::tea::loadKey(work.key), work.in, kCodecBytes / 8 * 8 + 8,
                                                work.out);
                   }});
  cases.push_back({"VemoCard5QNEUR72", true, useInputs, [] { VemoCard5QNEUR72(work.in, work.key, work.out); }});
  cases.push_back({"VemoCard9DCV8T7P", true, useInputs, [] { VemoCard9DCV8T7P(work.in, work.key, work.out); }});
  cases.push_back({"VemoCardA6DJMK4U", true, useInputs,
                   [] { VemoCardA6DJMK4U(work.in, static_cast<int>(kCodecBytes), work.key, work.out); }});
  cases.push_back({"VemoCardEF8H9UJD", true, withCiphertext,
                   [] { VemoCardEF8H9UJD(work.in, static_cast<int>(kCodecBytes / 8 * 8 + 8), work.key, work.out); }});
  return cases;
}

// ---- A planted key-indexed load ----------------------------------------------------------

// Sixteen bytes, less than a cache line: no cache would tell its entries apart, but the
// address does.
alignas(64) const unsigned char kPlantedTable[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

__attribute__((noinline)) void encryptThenLookUp(const unsigned char* key, const unsigned char* in,
                                                 unsigned char* out) {
  vemo::tea::encryptBlock(vemo::tea::loadKey(key), in, out);
  out[0] ^= kPlantedTable[key[3] & 0x0f];
}

int tracePlanted() {
  if ((inputs.key[0][3] & 0x0f) == (inputs.key[1][3] & 0x0f)) {
    std::printf("the two keys index the same entry; the plant would not show\n");
    return 1;
  }
  return runCases({{"TEA block and one load at a key-indexed address", false, useInputs,
                    [] { encryptThenLookUp(work.key, work.in, work.out); }}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "sm4") == 0) return traceSm4(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "tea") == 0) return runCases(teaCases());
  if (argc == 2 && std::strcmp(argv[1], "table") == 0) return runCases(sm4Cases(vemo::testing::kTablePath, false));
  if (argc == 2 && std::strcmp(argv[1], "planted") == 0) return tracePlanted();
  std::fprintf(stderr, "usage: vemo_trace_probe sm4 PATH | tea | table | planted\n");
  return 2;
}
