// Which benchmark is compared with which, and the target for each ratio ours/other.
#pragma once

#include <vector>

namespace vemo::bench {

struct Ratio {
  const char* label;
  const char* ours;
  const char* other;
  bool atLeast;  // target is a lower bound on ours/other (else an upper bound)
  double target;
};

inline const std::vector<Ratio>& ratios() {
  static const std::vector<Ratio> all = {
      {"SM4 ECB encrypt, ours / OpenSSL", "Sm4/EcbEncrypt/Ours", "Sm4/EcbEncrypt/OpenSSL", true, 0.0},
      {"SM4 ECB decrypt, ours / OpenSSL", "Sm4/EcbDecrypt/Ours", "Sm4/EcbDecrypt/OpenSSL", true, 1.8},
      {"SM4 CBC encrypt, ours / OpenSSL", "Sm4/CbcEncrypt/Ours", "Sm4/CbcEncrypt/OpenSSL", true, 1.0},
      {"SM4 CBC decrypt, ours / OpenSSL", "Sm4/CbcDecrypt/Ours", "Sm4/CbcDecrypt/OpenSSL", true, 1.8},
      {"TEA decrypt VemoCardEF8H9UJD / plain block loop", "Tea/Decrypt/VemoCardEF8H9UJD", "Tea/Decrypt/PlainLoop", true, 2.0},
      {"TEA encrypt VemoCardA6DJMK4U / plain block loop", "Tea/Encrypt/VemoCardA6DJMK4U", "Tea/Encrypt/PlainLoop", true, 0.0},
      {"TEA VemoCardA6DJMK4U time, with lines / without", "Tea/Encrypt/WithoutLines", "Tea/Encrypt/VemoCardA6DJMK4U", false, 1.5},
  };
  return all;
}

}  // namespace vemo::bench
