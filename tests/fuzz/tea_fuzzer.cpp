// The TEA codec routines on any bytes and any length, each with output buffers of
// exactly the size its contract names, so that ASan sees any write past them:
//  - the buffer decryptor on arbitrary input (it is what every ciphertext goes through);
//  - encrypt then decrypt gives the input back, under any key;
//  - the exported buffer encryptor writes the same bytes as the codec's core routine.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "codec/tea_codec.h"
#include "fuzz_support.h"
#include "vemoCpp/vemoCpp.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The exported encryptor writes progress lines to standard output; libFuzzer reports
  // on standard error.
  return std::freopen("/dev/null", "w", stdout) == nullptr ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vemo::fuzz::Input input(data, size);
  std::string key = input.bytes(16);
  key.resize(16, '\0');
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  // Lengths from -8 up, so that negative and short lengths are tried too.
  const int lengthShift = static_cast<int>(input.byte() % 9);
  const std::string text = input.rest();
  const int n = static_cast<int>(text.size()) - lengthShift;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());

  // Decrypt anything: 8*(n/8) bytes of output for n >= 8, nothing otherwise.
  const size_t whole = n >= 8 ? static_cast<size_t>(n) / 8 * 8 : 0;
  std::vector<unsigned char> plain(whole);
  const int length = VemoCardEF8H9UJD(in, n, keyBytes, plain.empty() ? nullptr : plain.data());
  if (n < 8) {
    VEMO_FUZZ_CHECK(length == 0);
  } else {
    VEMO_FUZZ_CHECK(length == static_cast<int>(whole) - plain.back());
  }

  if (n < 0) return 0;
  const size_t count = static_cast<size_t>(n);
  std::vector<unsigned char> cipher(count / 8 * 8 + 8);
  const int encrypted = VemoCardA6DJMK4U(in, n, keyBytes, cipher.data());
  VEMO_FUZZ_CHECK(encrypted == static_cast<int>(cipher.size()));

  std::vector<unsigned char> core(cipher.size());
  vemo::codec::encryptPadded(vemo::tea::loadKey(keyBytes), in, count, core.data());
  VEMO_FUZZ_CHECK(core == cipher);

  std::vector<unsigned char> back(cipher.size());
  const int decrypted = VemoCardEF8H9UJD(cipher.data(), encrypted, keyBytes, back.data());
  VEMO_FUZZ_CHECK(decrypted == n);
  VEMO_FUZZ_CHECK(std::equal(back.begin(), back.begin() + n, in));
  return 0;
}
