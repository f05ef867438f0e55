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
      // One block and four: the chosen path's fixed cost against OpenSSL's and the tables'.
      {"SM4 ECB encrypt 16 B, ours / OpenSSL", "Sm4/EcbEncrypt/16/Ours", "Sm4/EcbEncrypt/16/OpenSSL", true, 1.0},
      {"SM4 ECB encrypt 16 B, ours / portable path", "Sm4/EcbEncrypt/16/Ours", "Sm4/EcbEncrypt/16/path:portable", true, 1.0},
      {"SM4 CBC decrypt 16 B, ours / OpenSSL", "Sm4/CbcDecrypt/16/Ours", "Sm4/CbcDecrypt/16/OpenSSL", true, 1.0},
      {"SM4 CBC encrypt 16 B, ours / portable path", "Sm4/CbcEncrypt/16/Ours", "Sm4/CbcEncrypt/16/path:portable", true, 1.0},
      {"SM4 ECB encrypt 64 B, ours / OpenSSL", "Sm4/EcbEncrypt/64/Ours", "Sm4/EcbEncrypt/64/OpenSSL", true, 1.0},
      {"SM4 ECB encrypt 64 B, ours / portable path", "Sm4/EcbEncrypt/64/Ours", "Sm4/EcbEncrypt/64/path:portable", true, 1.0},
      // Bulk.
      {"SM4 ECB decrypt 64 KiB, ours / OpenSSL", "Sm4/EcbDecrypt/65536/Ours", "Sm4/EcbDecrypt/65536/OpenSSL", true, 1.8},
      {"SM4 CBC encrypt 64 KiB, ours / OpenSSL", "Sm4/CbcEncrypt/65536/Ours", "Sm4/CbcEncrypt/65536/OpenSSL", true, 1.0},
      {"SM4 CBC decrypt 64 KiB, ours / OpenSSL", "Sm4/CbcDecrypt/65536/Ours", "Sm4/CbcDecrypt/65536/OpenSSL", true, 1.8},
      {"SM4 ECB decrypt 64 KiB, ours / libgcrypt", "Sm4/EcbDecrypt/65536/Ours", "Sm4/EcbDecrypt/65536/libgcrypt", true, 1.0},
      {"SM4 CBC decrypt 64 KiB, ours / libgcrypt", "Sm4/CbcDecrypt/65536/Ours", "Sm4/CbcDecrypt/65536/libgcrypt", true, 1.0},
      {"SM4 CBC encrypt 64 KiB, ours / libgcrypt", "Sm4/CbcEncrypt/65536/Ours", "Sm4/CbcEncrypt/65536/libgcrypt", true, 1.0},
      {"TEA decrypt VemoCardEF8H9UJD / plain block loop", "Tea/Decrypt/VemoCardEF8H9UJD", "Tea/Decrypt/PlainLoop", true, 2.0},
      {"TEA encrypt VemoCardA6DJMK4U / plain block loop", "Tea/Encrypt/VemoCardA6DJMK4U", "Tea/Encrypt/PlainLoop", true, 0.0},
      {"TEA VemoCardA6DJMK4U time, with lines / without", "Tea/Encrypt/WithoutLines", "Tea/Encrypt/VemoCardA6DJMK4U", false, 1.5},
  };
  return all;
}

}  // namespace vemo::bench
