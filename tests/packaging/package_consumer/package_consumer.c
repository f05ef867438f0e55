/* Calls the library as another project's program does: the SM4 export on the standard's
 * first example, the TEA buffer exports through vemoCpp.h (tea_round_trip.cpp), and checks
 * that the libvemoCpp.so it runs with is the package's (argv[1]). Exits 1 on any failure. */
#define _GNU_SOURCE
#include <link.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vemoCpp/sm4.h>

int tea_round_trip(void);

static const unsigned char kExample[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                           0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
static const unsigned char kExampleCipher[16] = {0x68, 0x1e, 0xdf, 0x34, 0xd2, 0x06, 0x96, 0x5e,
                                                 0x86, 0xb3, 0xe9, 0x4f, 0x53, 0x6e, 0x42, 0x46};

/* The path of the loaded libvemoCpp.so, as the loader names it (its string lives as long
 * as the object stays loaded). */
static const char* loaded = "";

static int find_library(struct dl_phdr_info* info, size_t size, void* unused) {
  (void)size;
  (void)unused;
  const char* name = info->dlpi_name;
  size_t length = strlen(name);
  if (length >= 14 && strcmp(name + length - 14, "/libvemoCpp.so") == 0) {
    loaded = name;
  }
  return 0;
}

int main(int argc, char** argv) {
  int failed = 0;
  sm4_ctx ctx;
  unsigned char out[16];
  sm4_setkey_enc(&ctx, kExample);
  sm4_crypt_ecb(&ctx, SM4_MODE_ENCRYPT, 16, kExample, out);
  if (memcmp(out, kExampleCipher, 16) != 0) {
    printf("FAIL: sm4_crypt_ecb does not give the standard's ciphertext\n");
    failed = 1;
  }
  if (!tea_round_trip()) {
    printf("FAIL: VemoCardEF8H9UJD does not give back what VemoCardA6DJMK4U encrypted\n");
    failed = 1;
  }
  dl_iterate_phdr(find_library, NULL);
  char real_loaded[PATH_MAX], real_expected[PATH_MAX];
  if (argc < 2 || !realpath(loaded, real_loaded) || !realpath(argv[1], real_expected) ||
      strcmp(real_loaded, real_expected) != 0) {
    printf("FAIL: libvemoCpp.so was loaded from '%s', not from '%s'\n", loaded, argc < 2 ? "" : argv[1]);
    failed = 1;
  }
  printf("%s: %s\n", failed ? "FAILED" : "passed", loaded);
  return failed;
}
