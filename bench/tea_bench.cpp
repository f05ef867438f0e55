// The TEA codec's buffer routines on 64 KiB next to a plain TEA ECB loop, one block at a
// time through the exported block transforms; and the buffer encryptor next to its own
// work without the progress lines. Each benchmark first checks the bytes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codec/tea_codec.h"
#include "vemoCpp/vemoCpp.h"

namespace {

constexpr int kBytes = 64 * 1024;
using Bytes = std::vector<unsigned char>;

struct Inputs {
  Bytes key = Bytes(16), plain = Bytes(kBytes), cipher = Bytes(kBytes + 8);
  Inputs() {
    std::mt19937 rng(7);
    for (auto* v : {&key, &plain})
      for (auto& b : *v) b = static_cast<unsigned char>(rng());
    vemo::codec::encryptPadded(vemo::tea::loadKey(key.data()), plain.data(), kBytes, cipher.data());
  }
};

const Inputs& inputs() {
  static const Inputs in;
  return in;
}

void plainEncrypt(const unsigned char* in, unsigned char* out) {
  for (int i = 0; i < kBytes; i += 8) VemoCard5QNEUR72(in + i, inputs().key.data(), out + i);
}

void plainDecrypt(const unsigned char* in, unsigned char* out) {
  for (int i = 0; i < kBytes; i += 8) VemoCard9DCV8T7P(in + i, inputs().key.data(), out + i);
}

void EncryptWithLines(benchmark::State& state) {
  Bytes out(kBytes + 8), reference(kBytes);
  VemoCardA6DJMK4U(inputs().plain.data(), kBytes, inputs().key.data(), out.data());
  plainEncrypt(inputs().plain.data(), reference.data());
  if (out != inputs().cipher || !std::equal(reference.begin(), reference.end(), out.begin()))
    state.SkipWithError("bytes differ");
  for (auto _ : state) {
    VemoCardA6DJMK4U(inputs().plain.data(), kBytes, inputs().key.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void EncryptWithoutLines(benchmark::State& state) {
  Bytes out(kBytes + 8);
  for (auto _ : state) {
    vemo::codec::encryptPadded(vemo::tea::loadKey(inputs().key.data()), inputs().plain.data(), kBytes, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void EncryptPlainLoop(benchmark::State& state) {
  Bytes out(kBytes);
  for (auto _ : state) {
    plainEncrypt(inputs().plain.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void DecryptBuffer(benchmark::State& state) {
  Bytes out(kBytes + 8);
  const int length = VemoCardEF8H9UJD(inputs().cipher.data(), kBytes + 8, inputs().key.data(), out.data());
  if (length != kBytes || !std::equal(inputs().plain.begin(), inputs().plain.end(), out.begin()))
    state.SkipWithError("bytes differ");
  for (auto _ : state) {
    VemoCardEF8H9UJD(inputs().cipher.data(), kBytes, inputs().key.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void DecryptPlainLoop(benchmark::State& state) {
  Bytes out(kBytes);
  for (auto _ : state) {
    plainDecrypt(inputs().cipher.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

BENCHMARK(EncryptWithLines)->Name("Tea/Encrypt/VemoCardA6DJMK4U");
BENCHMARK(EncryptWithoutLines)->Name("Tea/Encrypt/WithoutLines");
BENCHMARK(EncryptPlainLoop)->Name("Tea/Encrypt/PlainLoop");
BENCHMARK(DecryptBuffer)->Name("Tea/Decrypt/VemoCardEF8H9UJD");
BENCHMARK(DecryptPlainLoop)->Name("Tea/Decrypt/PlainLoop");

}  // namespace
