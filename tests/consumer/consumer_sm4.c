/* The SM4 exports as a C caller meets them: only <vemoCpp/sm4.h> and libvemoCpp.so, on
 * the caller's buffers, in place and out of place. Prints one line per failed check and
 * the closing tally; exits with 1 on any failure. */
#include <stdio.h>
#include <string.h>

#include <vemoCpp/sm4.h>

static int passed = 0;
static int failed = 0;

static void check(int ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    printf("FAIL: %s\n", what);
  }
}

/* The standard's first example: key and plaintext 0123456789abcdeffedcba9876543210. */
static const unsigned char kExample[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                           0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
static const unsigned char kExampleCipher[16] = {0x68, 0x1e, 0xdf, 0x34, 0xd2, 0x06, 0x96, 0x5e,
                                                 0x86, 0xb3, 0xe9, 0x4f, 0x53, 0x6e, 0x42, 0x46};

enum { kLength = 80 }; /* five blocks */

static void ecb(void) {
  sm4_ctx enc, dec;
  unsigned char out[16], block[16];
  sm4_setkey_enc(&enc, kExample);
  sm4_setkey_dec(&dec, kExample);

  sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, 16, kExample, out);
  check(memcmp(out, kExampleCipher, 16) == 0, "ECB encryption out of place gives the standard's ciphertext");
  memcpy(block, kExample, 16);
  sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, 16, block, block);
  check(memcmp(block, kExampleCipher, 16) == 0, "ECB encryption in place gives the standard's ciphertext");
  sm4_crypt_ecb(&dec, SM4_MODE_DECRYPT, 16, out, out);
  check(memcmp(out, kExample, 16) == 0, "ECB decryption in place gives the plaintext");
  sm4_crypt_ecb(&dec, SM4_MODE_DECRYPT, 16, block, out);
  check(memcmp(out, kExample, 16) == 0, "ECB decryption out of place gives the plaintext");
}

static void cbc(void) {
  sm4_ctx enc, dec;
  unsigned char plain[kLength], whole[kLength], inPlace[kLength], chunked[kLength], back[kLength];
  unsigned char iv[16];
  for (int i = 0; i < kLength; ++i) plain[i] = (unsigned char)(i * 37 + 11);
  sm4_setkey_enc(&enc, kExample);
  sm4_setkey_dec(&dec, kExample);

  memset(iv, 0x5a, sizeof iv);
  sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, kLength, iv, plain, whole);
  check(memcmp(iv, whole + kLength - 16, 16) == 0, "CBC leaves the last ciphertext block in iv");

  memset(iv, 0x5a, sizeof iv);
  memcpy(inPlace, plain, kLength);
  sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, kLength, iv, inPlace, inPlace);
  check(memcmp(inPlace, whole, kLength) == 0, "CBC encryption in place equals out of place");

  memset(iv, 0x5a, sizeof iv);
  sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, 32, iv, plain, chunked);
  sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, kLength - 32, iv, plain + 32, chunked + 32);
  check(memcmp(chunked, whole, kLength) == 0, "CBC encryption in two calls equals one call");

  memset(iv, 0x5a, sizeof iv);
  sm4_crypt_cbc(&dec, SM4_MODE_DECRYPT, kLength, iv, whole, back);
  check(memcmp(back, plain, kLength) == 0, "CBC decryption out of place gives the plaintext");
  memset(iv, 0x5a, sizeof iv);
  sm4_crypt_cbc(&dec, SM4_MODE_DECRYPT, kLength, iv, inPlace, inPlace);
  check(memcmp(inPlace, plain, kLength) == 0, "CBC decryption in place gives the plaintext");
}

int main(void) {
  ecb();
  cbc();
  printf("consumer_sm4: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
