// SM4 ECB and CBC at 16 B, 64 B, 256 B, 4 KiB and 64 KiB: ours (sm4.h's functions, on the
// path the CPU chose), each SM4 path this CPU offers on its own, OpenSSL's EVP sm4-ecb /
// sm4-cbc and libgcrypt's SM4 on the same buffers. Each of ours first checks that it gives
// OpenSSL's bytes, libgcrypt too.
//
// Every call is what a caller of each library pays for one message with a key already set
// up: for CBC the chaining value is set afresh (our iv buffer copied in, EVP's and
// libgcrypt's set through their calls); ECB needs nothing more. bench_main.cpp runs all of
// them in one process, interleaved, and reports the median CPU time per byte.
#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "crypto/sm4_internal.h"
#include "vemoCpp/sm4.h"

namespace {

constexpr int kMaxBytes = 64 * 1024;
constexpr int kSizes[] = {16, 64, 256, 4096, kMaxBytes};
using Bytes = std::vector<unsigned char>;

enum Op { kEcbEncrypt, kEcbDecrypt, kCbcEncrypt, kCbcDecrypt };
constexpr std::pair<const char*, Op> kOps[] = {
    {"EcbEncrypt", kEcbEncrypt}, {"EcbDecrypt", kEcbDecrypt}, {"CbcEncrypt", kCbcEncrypt}, {"CbcDecrypt", kCbcDecrypt}};

struct Inputs {
  Bytes key = Bytes(16), iv = Bytes(16), data = Bytes(kMaxBytes);
  Inputs() {
    std::mt19937 rng(42);
    for (auto* v : {&key, &iv, &data})
      for (auto& b : *v) b = static_cast<unsigned char>(rng());
  }
};

const Inputs& inputs() {
  static const Inputs in;
  return in;
}

bool isCbc(Op op) { return op == kCbcEncrypt || op == kCbcDecrypt; }
bool isEncrypt(Op op) { return op == kEcbEncrypt || op == kCbcEncrypt; }

sm4_ctx ourContext(Op op) {
  sm4_ctx ctx;
  if (isEncrypt(op)) {
    sm4_setkey_enc(&ctx, inputs().key.data());
  } else {
    sm4_setkey_dec(&ctx, inputs().key.data());
  }
  return ctx;
}

// One message through sm4.h.
void ours(Op op, const sm4_ctx& ctx, unsigned char* iv, const unsigned char* in, unsigned char* out, int bytes) {
  if (isCbc(op)) {
    std::memcpy(iv, inputs().iv.data(), 16);
    sm4_crypt_cbc(&ctx, isEncrypt(op) ? SM4_MODE_ENCRYPT : SM4_MODE_DECRYPT, bytes, iv, in, out);
  } else {
    sm4_crypt_ecb(&ctx, 0, bytes, in, out);
  }
}

// One message straight through a path's loop, with sm4.h's round keys (the same words on
// every path).
void onPath(const vemo::sm4::Path& path, Op op, const sm4_ctx& ctx, unsigned char* iv, const unsigned char* in,
            unsigned char* out, int bytes) {
  const size_t blocks = static_cast<size_t>(bytes) / 16;
  if (!isCbc(op)) {
    path.cryptBlocks(ctx.round_keys, in, out, blocks);
    return;
  }
  std::memcpy(iv, inputs().iv.data(), 16);
  (isEncrypt(op) ? path.encryptCbc : path.decryptCbc)(ctx.round_keys, iv, in, out, blocks);
}

struct OpenSsl {
  EVP_CIPHER_CTX* ctx;
  explicit OpenSsl(Op op) : ctx(EVP_CIPHER_CTX_new()) {
    EVP_CipherInit_ex(ctx, isCbc(op) ? EVP_sm4_cbc() : EVP_sm4_ecb(), nullptr, inputs().key.data(),
                      inputs().iv.data(), isEncrypt(op) ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
  }
  ~OpenSsl() { EVP_CIPHER_CTX_free(ctx); }
  OpenSsl(const OpenSsl&) = delete;
  OpenSsl& operator=(const OpenSsl&) = delete;
  void run(Op op, const unsigned char* in, unsigned char* out, int bytes) {
    int length = 0;
    if (isCbc(op)) EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, inputs().iv.data(), -1);
    EVP_CipherUpdate(ctx, out, &length, in, bytes);
  }
};

bool gcryptReady() {
  static const bool ready = [] {
    if (gcry_check_version(nullptr) == nullptr) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  return ready;
}

struct Gcrypt {
  gcry_cipher_hd_t handle = nullptr;
  explicit Gcrypt(Op op) {
    if (!gcryptReady() ||
        gcry_cipher_open(&handle, GCRY_CIPHER_SM4, isCbc(op) ? GCRY_CIPHER_MODE_CBC : GCRY_CIPHER_MODE_ECB, 0) != 0) {
      handle = nullptr;
      return;
    }
    gcry_cipher_setkey(handle, inputs().key.data(), 16);
  }
  ~Gcrypt() {
    if (handle != nullptr) gcry_cipher_close(handle);
  }
  Gcrypt(const Gcrypt&) = delete;
  Gcrypt& operator=(const Gcrypt&) = delete;
  void run(Op op, const unsigned char* in, unsigned char* out, int bytes) {
    if (isCbc(op)) gcry_cipher_setiv(handle, inputs().iv.data(), 16);
    const size_t n = static_cast<size_t>(bytes);
    if (isEncrypt(op)) {
      gcry_cipher_encrypt(handle, out, n, in, n);
    } else {
      gcry_cipher_decrypt(handle, out, n, in, n);
    }
  }
};

Bytes viaOpenSsl(Op op, int bytes) {
  OpenSsl evp(op);
  Bytes out(static_cast<size_t>(bytes));
  evp.run(op, inputs().data.data(), out.data(), bytes);
  return out;
}

void report(benchmark::State& state, int bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["ns/B"] = benchmark::Counter(static_cast<double>(bytes) * 1e-9,
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Ours(benchmark::State& state, Op op, int bytes) {
  const sm4_ctx ctx = ourContext(op);
  Bytes out(static_cast<size_t>(bytes)), iv(16);
  ours(op, ctx, iv.data(), inputs().data.data(), out.data(), bytes);
  if (out != viaOpenSsl(op, bytes)) state.SkipWithError("ours and OpenSSL differ");
  for (auto _ : state) {
    ours(op, ctx, iv.data(), inputs().data.data(), out.data(), bytes);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}

void OnPath(benchmark::State& state, const vemo::sm4::Path* path, Op op, int bytes) {
  const sm4_ctx ctx = ourContext(op);
  Bytes out(static_cast<size_t>(bytes)), iv(16);
  onPath(*path, op, ctx, iv.data(), inputs().data.data(), out.data(), bytes);
  if (out != viaOpenSsl(op, bytes)) state.SkipWithError("the path and OpenSSL differ");
  for (auto _ : state) {
    onPath(*path, op, ctx, iv.data(), inputs().data.data(), out.data(), bytes);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}

void OpenSslRun(benchmark::State& state, Op op, int bytes) {
  OpenSsl evp(op);
  Bytes out(static_cast<size_t>(bytes));
  for (auto _ : state) {
    evp.run(op, inputs().data.data(), out.data(), bytes);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}

void GcryptRun(benchmark::State& state, Op op, int bytes) {
  Gcrypt gcrypt(op);
  if (gcrypt.handle == nullptr) {
    state.SkipWithError("libgcrypt has no SM4");
    return;
  }
  Bytes out(static_cast<size_t>(bytes));
  gcrypt.run(op, inputs().data.data(), out.data(), bytes);
  if (out != viaOpenSsl(op, bytes)) state.SkipWithError("libgcrypt and OpenSSL differ");
  for (auto _ : state) {
    gcrypt.run(op, inputs().data.data(), out.data(), bytes);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}

// Names Sm4/<op>/<bytes>/<who>, who being Ours, path:<name>, OpenSSL or libgcrypt.
const bool registered = [] {
  for (const vemo::sm4::Path* path : vemo::sm4::builtPaths()) {
    if (!vemo::sm4::offered(*path)) std::fprintf(stderr, "Sm4/*/path:%s skipped: this CPU lacks it\n", path->name);
  }
  for (const auto& [opName, op] : kOps) {
    for (int bytes : kSizes) {
      const std::string prefix = std::string("Sm4/") + opName + "/" + std::to_string(bytes) + "/";
      benchmark::RegisterBenchmark((prefix + "Ours").c_str(), Ours, op, bytes);
      for (const vemo::sm4::Path* path : vemo::sm4::builtPaths()) {
        if (!vemo::sm4::offered(*path)) continue;
        benchmark::RegisterBenchmark((prefix + "path:" + path->name).c_str(), OnPath, path, op, bytes);
      }
      benchmark::RegisterBenchmark((prefix + "OpenSSL").c_str(), OpenSslRun, op, bytes);
      benchmark::RegisterBenchmark((prefix + "libgcrypt").c_str(), GcryptRun, op, bytes);
    }
  }
  return true;
}();

}  // namespace
