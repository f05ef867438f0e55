/* SM4 block cipher (GB/T 32907-2016: 128-bit key, 128-bit block, 32 rounds), exported
 * by libvemoCpp.so for native callers, in ECB and CBC over the caller's buffers.
 *
 *   sm4_ctx ctx;
 *   sm4_setkey_enc(&ctx, key);
 *   sm4_crypt_cbc(&ctx, SM4_MODE_ENCRYPT, length, iv, in, out);
 *
 * Contracts common to the four functions: nothing is checked and nothing is allocated.
 * Key, data and chaining value may lie at any alignment. Lengths count bytes and are
 * processed in whole 16-byte blocks, a partial last block as if rounded up: the buffers
 * must hold ceil(length / 16) * 16 bytes. A length of 0 or less reads and writes nothing.
 * The output may be the input buffer itself; other overlaps are not supported. The
 * caller owns the context; it may be shared by threads that only process with it.
 * This header can be included from C and C++. */
#ifndef VEMOCPP_SM4_H
#define VEMOCPP_SM4_H

#include "vemoCpp/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Mode argument of sm4_crypt_cbc: 1 encrypts, every other value decrypts. */
#define SM4_MODE_ENCRYPT 1
#define SM4_MODE_DECRYPT 0

/* Round keys in the order the block transform uses them: rk(0)..rk(31) for encryption,
 * reversed for decryption. The low 32 bits of each element hold the round key. */
typedef struct sm4_ctx {
  int mode;
  unsigned long round_keys[32];
} sm4_ctx;

/* Fills an encryption context from 16 key bytes; mode becomes 1. */
VEMO_EXPORT void sm4_setkey_enc(sm4_ctx* ctx, const unsigned char key[16]);

/* Fills a decryption context (the encryption round keys reversed); mode becomes 1 too,
 * since only sm4_crypt_cbc's mode argument chooses the direction. */
VEMO_EXPORT void sm4_setkey_dec(sm4_ctx* ctx, const unsigned char key[16]);

/* Each 16-byte block on its own; encrypts or decrypts as the context was set up. `mode`
 * is ignored. */
VEMO_EXPORT void sm4_crypt_ecb(const sm4_ctx* ctx, int mode, int length, const unsigned char* input,
                               unsigned char* output);

/* CBC: encryption (mode 1, with an encryption context) or decryption (any other mode,
 * with a decryption context). `iv` is read and replaced by the last ciphertext block
 * of the call, so a message split at block boundaries over several calls with the same
 * `iv` buffer gives the bytes of one call. */
VEMO_EXPORT void sm4_crypt_cbc(const sm4_ctx* ctx, int mode, int length, unsigned char iv[16],
                               const unsigned char* input, unsigned char* output);

#ifdef __cplusplus
}
#endif

#endif /* VEMOCPP_SM4_H */
