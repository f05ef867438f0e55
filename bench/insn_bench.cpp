// One routine, run once over a given number of bytes, for counting the instructions it
// executes (bench/insn_bench.sh runs it under qemu-aarch64 or qemu-x86_64 with the counting
// plugin, once over 64 KiB and once over 0 bytes, and takes the difference). Ours runs the
// SM4 path the CPU offers, or the one VEMO_SM4_PATH names.
//
//   vemo_insn_bench ROUTINE BYTES    ROUTINE: one of the names in kRoutines
//   vemo_insn_bench --check          ours and OpenSSL give the same bytes (exit status 1 if not)
//   vemo_insn_bench --path           prints the name of the SM4 path ours runs
//   vemo_insn_bench --paths          prints the SM4 paths of the build that this CPU offers
//
// Everything but the routine's own work (loading, key setup, the 64 KiB of input, a first
// call over one block) is the same whatever BYTES is, so it drops out of the difference. The TEA encryptor's progress
// lines go to standard output; run it with standard output on /dev/null.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/sm4_internal.h"
#include "vemoCpp/vemoCpp.h"

namespace {

constexpr int kMaxBytes = 64 * 1024;
using Bytes = std::vector<unsigned char>;

struct Inputs {
  Bytes key = Bytes(16), iv = Bytes(16), data = Bytes(kMaxBytes + 16);
  Inputs() {
    std::mt19937 rng(42);
    for (auto* v : {&key, &iv, &data})
      for (auto& b : *v) b = static_cast<unsigned char>(rng());
  }
};

enum Op { kEcbEncrypt, kEcbDecrypt, kCbcEncrypt, kCbcDecrypt };

bool isCbc(Op op) { return op == kCbcEncrypt || op == kCbcDecrypt; }
bool isEncrypt(Op op) { return op == kEcbEncrypt || op == kCbcEncrypt; }

void sm4Ours(Op op, const Inputs& in, int bytes, unsigned char* out) {
  sm4_ctx ctx;
  if (isEncrypt(op)) {
    sm4_setkey_enc(&ctx, in.key.data());
  } else {
    sm4_setkey_dec(&ctx, in.key.data());
  }
  Bytes iv = in.iv;
  if (isCbc(op)) {
    sm4_crypt_cbc(&ctx, isEncrypt(op) ? SM4_MODE_ENCRYPT : SM4_MODE_DECRYPT, bytes, iv.data(), in.data.data(), out);
  } else {
    sm4_crypt_ecb(&ctx, 0, bytes, in.data.data(), out);
  }
}

void sm4OpenSsl(Op op, const Inputs& in, int bytes, unsigned char* out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, isCbc(op) ? EVP_sm4_cbc() : EVP_sm4_ecb(), nullptr, in.key.data(), in.iv.data(),
                    isEncrypt(op) ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int length = 0;
  EVP_CipherUpdate(ctx, out, &length, in.data.data(), bytes);
  EVP_CIPHER_CTX_free(ctx);
}

struct Routine {
  const char* name;
  void (*run)(const Inputs& in, int bytes, unsigned char* out);
};

template <Op op>
void ours(const Inputs& in, int bytes, unsigned char* out) {
  sm4Ours(op, in, bytes, out);
}

template <Op op>
void openssl(const Inputs& in, int bytes, unsigned char* out) {
  sm4OpenSsl(op, in, bytes, out);
}

void teaDecrypt(const Inputs& in, int bytes, unsigned char* out) {
  VemoCardEF8H9UJD(in.data.data(), bytes, in.key.data(), out);
}

void teaEncrypt(const Inputs& in, int bytes, unsigned char* out) {
  VemoCardA6DJMK4U(in.data.data(), bytes, in.key.data(), out);
}

const Routine kRoutines[] = {
    {"Sm4/EcbEncrypt/Ours", ours<kEcbEncrypt>},       {"Sm4/EcbEncrypt/OpenSSL", openssl<kEcbEncrypt>},
    {"Sm4/EcbDecrypt/Ours", ours<kEcbDecrypt>},       {"Sm4/EcbDecrypt/OpenSSL", openssl<kEcbDecrypt>},
    {"Sm4/CbcEncrypt/Ours", ours<kCbcEncrypt>},       {"Sm4/CbcEncrypt/OpenSSL", openssl<kCbcEncrypt>},
    {"Sm4/CbcDecrypt/Ours", ours<kCbcDecrypt>},       {"Sm4/CbcDecrypt/OpenSSL", openssl<kCbcDecrypt>},
    {"Tea/Decrypt/VemoCardEF8H9UJD", teaDecrypt},     {"Tea/Encrypt/VemoCardA6DJMK4U", teaEncrypt},
};

// The counts are only worth comparing if both sides do the same work.
int check(const Inputs& in) {
  int failures = 0;
  for (Op op : {kEcbEncrypt, kEcbDecrypt, kCbcEncrypt, kCbcDecrypt}) {
    Bytes a(kMaxBytes), b(kMaxBytes);
    sm4Ours(op, in, kMaxBytes, a.data());
    sm4OpenSsl(op, in, kMaxBytes, b.data());
    if (a != b) {
      std::fprintf(stderr, "vemo_insn_bench: SM4 operation %d: ours and OpenSSL differ\n", static_cast<int>(op));
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Inputs in;
  if (argc == 2 && std::strcmp(argv[1], "--check") == 0) return check(in);
  if (argc == 2 && std::strcmp(argv[1], "--path") == 0) {
    std::printf("%s\n", vemo::sm4::activePath().name);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--paths") == 0) {
    for (const vemo::sm4::Path* path : vemo::sm4::builtPaths()) {
      if (vemo::sm4::offered(*path)) {
        std::printf("%s\n", path->name);
      } else {
        std::fprintf(stderr, "SM4 path %s skipped: this CPU lacks it\n", path->name);
      }
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: vemo_insn_bench ROUTINE BYTES | --check | --path | --paths\n");
    return 2;
  }
  const int bytes = std::atoi(argv[2]);
  if (bytes < 0 || bytes > kMaxBytes) {
    std::fprintf(stderr, "vemo_insn_bench: BYTES must lie between 0 and %d\n", kMaxBytes);
    return 2;
  }
  Bytes out(kMaxBytes + 16);
  for (const Routine& routine : kRoutines) {
    if (std::strcmp(routine.name, argv[1]) == 0) {
      // A few calls first, whatever BYTES is (one block, a few, a group), so that what only
      // a first call does (binding the library functions it calls, first-use set-up) drops
      // out of the difference too: the counts are those of a call in a running program.
      for (int warmUp : {16, 48, 128}) routine.run(in, warmUp, out.data());
      routine.run(in, bytes, out.data());
      return 0;
    }
  }
  std::fprintf(stderr, "vemo_insn_bench: no routine named %s\n", argv[1]);
  return 2;
}
