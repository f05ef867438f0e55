// SM4 ECB and CBC on 16 KiB: ours (sm4.h's functions, on the path the CPU offers) next to
// OpenSSL's EVP sm4-ecb / sm4-cbc on the same buffers, then each SM4 path this CPU offers
// on its own. Each benchmark of ours first checks that it gives OpenSSL's bytes.
#include <benchmark/benchmark.h>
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

constexpr int kBytes = 16 * 1024;
using Bytes = std::vector<unsigned char>;

enum Op { kEcbEncrypt, kEcbDecrypt, kCbcEncrypt, kCbcDecrypt };

struct Inputs {
  Bytes key = Bytes(16), iv = Bytes(16), data = Bytes(kBytes);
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

void ours(Op op, const sm4_ctx& ctx, unsigned char* iv, const unsigned char* in, unsigned char* out) {
  if (isCbc(op)) {
    sm4_crypt_cbc(&ctx, isEncrypt(op) ? SM4_MODE_ENCRYPT : SM4_MODE_DECRYPT, kBytes, iv, in, out);
  } else {
    sm4_crypt_ecb(&ctx, 0, kBytes, in, out);
  }
}

EVP_CIPHER_CTX* openSslContext(Op op) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, isCbc(op) ? EVP_sm4_cbc() : EVP_sm4_ecb(), nullptr, inputs().key.data(), inputs().iv.data(),
                    isEncrypt(op) ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  return ctx;
}

// The IV is set afresh for each buffer, as a caller of ours does with its iv buffer.
void openssl(EVP_CIPHER_CTX* ctx, const unsigned char* in, unsigned char* out) {
  int length = 0;
  EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, inputs().iv.data(), -1);
  EVP_CipherUpdate(ctx, out, &length, in, kBytes);
}

sm4_ctx ourContext(Op op) {
  sm4_ctx ctx;
  if (isEncrypt(op)) {
    sm4_setkey_enc(&ctx, inputs().key.data());
  } else {
    sm4_setkey_dec(&ctx, inputs().key.data());
  }
  return ctx;
}

bool sameBytes(Op op) {
  const sm4_ctx ctx = ourContext(op);
  Bytes a(kBytes), b(kBytes), iv = inputs().iv;
  ours(op, ctx, iv.data(), inputs().data.data(), a.data());
  EVP_CIPHER_CTX* evp = openSslContext(op);
  openssl(evp, inputs().data.data(), b.data());
  EVP_CIPHER_CTX_free(evp);
  return a == b;
}

void Ours(benchmark::State& state, Op op) {
  if (!sameBytes(op)) state.SkipWithError("ours and OpenSSL differ");
  const sm4_ctx ctx = ourContext(op);
  Bytes out(kBytes), iv = inputs().iv;
  for (auto _ : state) {
    std::memcpy(iv.data(), inputs().iv.data(), 16);
    ours(op, ctx, iv.data(), inputs().data.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void OpenSsl(benchmark::State& state, Op op) {
  EVP_CIPHER_CTX* ctx = openSslContext(op);
  Bytes out(kBytes);
  for (auto _ : state) {
    openssl(ctx, inputs().data.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// One path's loop over the whole buffer, with the round keys of sm4.h's key schedule (the
// same words on every path).
void runPath(const vemo::sm4::Path& path, Op op, const sm4_ctx& ctx, unsigned char* iv, const unsigned char* in,
             unsigned char* out) {
  constexpr size_t kBlocks = kBytes / 16;
  if (!isCbc(op)) {
    path.cryptBlocks(ctx.round_keys, in, out, kBlocks);
  } else if (isEncrypt(op)) {
    path.encryptCbc(ctx.round_keys, iv, in, out, kBlocks);
  } else {
    path.decryptCbc(ctx.round_keys, iv, in, out, kBlocks);
  }
}

void OnPath(benchmark::State& state, const vemo::sm4::Path* path, Op op) {
  const sm4_ctx ctx = ourContext(op);
  Bytes out(kBytes), expected(kBytes), iv = inputs().iv;
  runPath(*path, op, ctx, iv.data(), inputs().data.data(), out.data());
  iv = inputs().iv;
  ours(op, ctx, iv.data(), inputs().data.data(), expected.data());
  if (out != expected || !sameBytes(op)) state.SkipWithError("the path and OpenSSL differ");
  for (auto _ : state) {
    std::memcpy(iv.data(), inputs().iv.data(), 16);
    runPath(*path, op, ctx, iv.data(), inputs().data.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

const bool pathsRegistered = [] {
  const std::pair<const char*, Op> ops[] = {{"EcbEncrypt", kEcbEncrypt}, {"EcbDecrypt", kEcbDecrypt},
                                            {"CbcEncrypt", kCbcEncrypt}, {"CbcDecrypt", kCbcDecrypt}};
  for (const vemo::sm4::Path* path : vemo::sm4::builtPaths()) {
    if (!vemo::sm4::offered(*path)) {
      std::fprintf(stderr, "Sm4/*/path:%s skipped: this CPU lacks it\n", path->name);
      continue;
    }
    for (const auto& [opName, op] : ops) {
      benchmark::RegisterBenchmark((std::string("Sm4/") + opName + "/path:" + path->name).c_str(), OnPath, path, op);
    }
  }
  return true;
}();

BENCHMARK_CAPTURE(Ours, kEcbEncrypt, kEcbEncrypt)->Name("Sm4/EcbEncrypt/Ours");
BENCHMARK_CAPTURE(OpenSsl, kEcbEncrypt, kEcbEncrypt)->Name("Sm4/EcbEncrypt/OpenSSL");
BENCHMARK_CAPTURE(Ours, kEcbDecrypt, kEcbDecrypt)->Name("Sm4/EcbDecrypt/Ours");
BENCHMARK_CAPTURE(OpenSsl, kEcbDecrypt, kEcbDecrypt)->Name("Sm4/EcbDecrypt/OpenSSL");
BENCHMARK_CAPTURE(Ours, kCbcEncrypt, kCbcEncrypt)->Name("Sm4/CbcEncrypt/Ours");
BENCHMARK_CAPTURE(OpenSsl, kCbcEncrypt, kCbcEncrypt)->Name("Sm4/CbcEncrypt/OpenSSL");
BENCHMARK_CAPTURE(Ours, kCbcDecrypt, kCbcDecrypt)->Name("Sm4/CbcDecrypt/Ours");
BENCHMARK_CAPTURE(OpenSsl, kCbcDecrypt, kCbcDecrypt)->Name("Sm4/CbcDecrypt/OpenSSL");

}  // namespace
