/* A native caller of libvemoCpp.so's SM4 interface, written in C against <vemoCpp/sm4.h>:
 * the standard's first example (key and plaintext 0123456789abcdeffedcba9876543210),
 * encrypted and decrypted. Prints the blocks; exits with 1 if a result is not the
 * standard's. */
#include <stdio.h>
#include <string.h>

#include <vemoCpp/sm4.h>

static void print_block(const char* label, const unsigned char block[16]) {
  printf("%-28s ", label);
  for (int i = 0; i < 16; ++i) printf("%02x", block[i]);
  printf("\n");
}

int main(void) {
  static const unsigned char example[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                            0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  static const unsigned char expected[16] = {0x68, 0x1e, 0xdf, 0x34, 0xd2, 0x06, 0x96, 0x5e,
                                             0x86, 0xb3, 0xe9, 0x4f, 0x53, 0x6e, 0x42, 0x46};
  sm4_ctx ctx;
  unsigned char cipher[16], plain[16];

  sm4_setkey_enc(&ctx, example);
  sm4_crypt_ecb(&ctx, SM4_MODE_ENCRYPT, 16, example, cipher);
  sm4_setkey_dec(&ctx, example);
  sm4_crypt_ecb(&ctx, SM4_MODE_DECRYPT, 16, cipher, plain);

  print_block("key = plaintext", example);
  print_block("sm4_crypt_ecb encrypt", cipher);
  print_block("the standard's ciphertext", expected);
  print_block("sm4_crypt_ecb decrypt", plain);
  const int ok = memcmp(cipher, expected, 16) == 0 && memcmp(plain, example, 16) == 0;
  printf("%s\n", ok ? "matches the standard's example" : "DOES NOT match the standard's example");
  return ok ? 0 : 1;
}
